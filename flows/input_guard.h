// SPDX-License-Identifier: MIT
#pragma once

namespace flows {

// While a handler runs, the user's input to the window is held back and handed over again,
// in order, once the last handler has returned, so no handler starts inside another. Every
// other event goes through the handler's wait meanwhile: repaints, and a window manager's
// close request (which Qt counts as input), so that a close stops the running download at once.
void holdInputDuringHandlers();

// Posts the held input again, oldest first; called when the last running handler returns.
// With dropped set (the window is closing) the held input is discarded instead.
void releaseHeldInput(bool dropped);

}  // namespace flows
