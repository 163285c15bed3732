// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace app {

// A program started from a menu has no terminal: when the settings are missing or
// malformed, the desktop is told too: through the freedesktop notification service on
// Linux, in a message box on Windows.

// Sends the notification, naming the settings file and the installed example settings file,
// when a session bus and a notification service answer within a short time, and does
// nothing otherwise; never waits for the user. error is the line the program prints on
// stderr (it never holds the token). Makes its own QCoreApplication.
void notifySettingsProblem(int& argc, char** argv, const QString& error);

// What the notice says, shared by its Linux form (settings_notice.cpp, a notification) and
// its Windows form (settings_notice_windows.cpp, a message box): in Chinese with an English
// line, naming the settings file and the example file as given.
QString settingsNoticeTitle();
QString settingsNoticeText(const QString& settingsPath, const QString& examplePath, const QString& error);

// The example settings file installed with the program, found from the program's folder.
// Needs the application object.
QString exampleSettingsPath();

}  // namespace app
