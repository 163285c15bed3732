// SPDX-License-Identifier: MIT
#pragma once

namespace service {

// Keeps the cookie token out of reach of other processes: the process becomes non-dumpable,
// so it leaves no core file and other processes of the same user can neither read its
// memory and environment under /proc nor attach to it. Called first thing at start.
void keepSecretsFromOtherProcesses();

}  // namespace service
