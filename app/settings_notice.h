// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace app {

// A program started from a menu has no terminal: when the settings are missing or
// malformed, the desktop is told too, through the freedesktop notification service.

// Sends the notification, naming the settings file and the installed example settings file,
// when a session bus and a notification service answer within a short time, and does
// nothing otherwise; never waits for the user. error is the line the program prints on
// stderr (it never holds the token). Makes its own QCoreApplication.
void notifySettingsProblem(int& argc, char** argv, const QString& error);

}  // namespace app
