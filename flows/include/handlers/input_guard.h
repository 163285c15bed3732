// SPDX-License-Identifier: MIT
#pragma once

namespace flows {

struct ProgramState;

// While a handler's job runs, the user's input to the window is held back (in
// ProgramState::heldInput) and handed over again, in order, once the job has ended, so no
// handler starts before the running one is done. Every other event goes through meanwhile:
// repaints, and a window manager's close request, which stops the running job. The guard
// that holds the input is a child of program.widgets.window: it watches the application's
// events as long as that window lives, and goes with it.
void holdInputWhileJobsRun(ProgramState& program);

// Posts the held input again, oldest first; called when the running job has ended. Input
// made for a window closed meanwhile is dropped instead.
void releaseHeldInput(ProgramState& program);

}  // namespace flows
