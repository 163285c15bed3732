#pragma once

#include "service/settings.h"

// Start-up after the settings are read: state, fonts, window, then the event loop.
int run(const service::Settings& settings);
