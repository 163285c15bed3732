// SPDX-License-Identifier: MIT
// An answer whose header block never ends: a status line, then header lines as fast as the
// client takes them, until it leaves or the stand-in stops. Shared by the media host's raw
// port and the test proxy, so that a client's bounds on a header block can be tried on both.
#pragma once

#include <atomic>

namespace standin {

// Returns once the client has gone (or stopping is set); fd stays open.
void sendEndlessHeaders(int fd, const std::atomic<bool>& stopping);

}  // namespace standin
