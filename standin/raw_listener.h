// SPDX-License-Identifier: MIT
// A small socket listener of the stand-in for media faults below HTTP: a body cut short,
// a connection reset mid-body, a stall that lasts until the client leaves, a trickle.
#pragma once

#include "loopback_server.h"
#include "request_log.h"

namespace standin {

// GET /raw/<kind>/<mid>/<format> answers mediaBytes(mid, format) as kind says: whole, or
// the raw answer of the raw-port fault "media-<kind>" (faults.h); anything else is a 404.
// Every request is logged with port "raw".
struct RawListener {
    LoopbackServer server;  // its port is the raw port
    RequestLog* log = nullptr;
};

// Listens on 127.0.0.1 at a free port; false when it cannot.
bool startRawListener(RawListener& listener, RequestLog& log);
void stopRawListener(RawListener& listener);

}  // namespace standin
