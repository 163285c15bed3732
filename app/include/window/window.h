// SPDX-License-Identifier: MIT
#pragma once

#include "handlers/state.h"

namespace app {

// Builds the window and its nine widgets into program.widgets, lays them out, joins the
// list and the scroll bar and binds the button and the double-click to the handlers, which
// are handed program. The window owns the widgets; program must outlive the window.
void buildWindow(flows::ProgramState& program);

}  // namespace app
