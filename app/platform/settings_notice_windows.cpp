// SPDX-License-Identifier: MIT
// The Windows form of app/platform/settings_notice.h: a message box. It waits for the user, so it is
// shown only when nobody reads the program's standard error, as when it is started from
// the Start menu or Explorer; a script or a console that starts it gets the stderr line and
// exit status 2 at once, never a box that holds it.
#include "platform/settings_notice.h"

#include "client/settings.h"

#include <QCoreApplication>
#include <QDir>

#include <windows.h>

namespace app {

namespace {

bool someoneReadsStandardError()
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void notifySettingsProblem(int& argc, char** argv, const QString& error)
{
    if (someoneReadsStandardError())
        return;
    const QCoreApplication app(argc, argv);
    const QString text = settingsNoticeText(QDir::toNativeSeparators(service::settingsFilePath()),
                                            QDir::toNativeSeparators(exampleSettingsPath()), error);
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()),
                reinterpret_cast<const wchar_t*>(settingsNoticeTitle().utf16()),
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace app
