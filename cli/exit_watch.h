// SPDX-License-Identifier: MIT
#pragma once

namespace cli {

// Once the run's work is done (every line said, the playlist written, partial files gone),
// only Qt's teardown is left, and with it the join of Qt's HTTP thread when the network
// manager goes. That thread can be busy for as long as a host keeps sending (it reads a
// header block byte by byte, and an abort queued to it waits its turn): past a short grace,
// the process ends with the run's status without waiting for it.
void endWithinGrace(int exitCode);

}  // namespace cli
