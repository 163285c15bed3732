#pragma once

#include "flows/state.h"

// Builds the window and its nine widgets, lays them out, joins the list and the scroll
// bar and binds the button and the double-click. The window owns the widgets.
Widgets buildWindow();
