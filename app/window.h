// SPDX-License-Identifier: MIT
#pragma once

#include "flows/state.h"

namespace app {

// Builds the window and its nine widgets, lays them out, joins the list and the scroll
// bar and binds the button and the double-click. The window owns the widgets.
flows::Widgets buildWindow();

}  // namespace app
