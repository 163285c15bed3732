// SPDX-License-Identifier: MIT
#pragma once

// Where the settings file lives and whether it is kept private: settings_place_posix.cpp for
// Linux, settings_place_windows.cpp for Windows.

#include <QString>

namespace service::platform {

// The per-user folder for configuration: $XDG_CONFIG_HOME or ~/.config on Linux, the
// roaming application data folder (%APPDATA%) on Windows.
QString userConfigFolder();

// Whether users other than the file's owner (and the system's administrators) may read it.
bool othersMayRead(const QString& path);

// What the user does to keep path private, said after a colon in the warning line.
QString keepPrivateAdvice(const QString& path);

}  // namespace service::platform
