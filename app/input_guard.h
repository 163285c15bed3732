#pragma once

// While a handler runs, the user's input to the window is dropped rather than held back,
// so the handler's wait can let everything else through, a window manager's close request
// included (Qt counts that as input): a close then stops the running download at once.
void guardInputDuringHandlers();
