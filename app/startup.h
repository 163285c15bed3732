// SPDX-License-Identifier: MIT
#pragma once

#include "client/settings.h"

namespace app {

// Start-up after the settings are read: state, fonts, window, then the event loop.
int run(const service::Settings& settings);

}  // namespace app
