// SPDX-License-Identifier: MIT
#include "platform/settings_notice.h"
#include "startup.h"
#include "songdl/option_table.h"
#include "core/process_guard.h"
#include "base/terminal_text.h"
#include "client/settings.h"

#include <QApplication>
#include <QNetworkProxyFactory>

#include <cstdio>

int main(int argc, char** argv)
{
    service::keepSecretsFromOtherProcesses();
    // Settings first: a bad one ends the program before any window opens.
    const QString iniPath = service::settingsFilePath();
    // songdl's keys too, so that one misplaced before any section is named where it belongs.
    const service::SettingsResult loaded = service::loadSettings(QProcessEnvironment::systemEnvironment(), iniPath,
                                                                 service::SettingsReader::Window, cli::settingsKeys());
    if (!loaded.settings) {
        // The line may quote the file: what a terminal would act on is made harmless.
        std::fprintf(stderr, "song-downloader: %s\n", qUtf8Printable(service::terminalSafe(loaded.error)));
        app::notifySettingsProblem(argc, argv, loaded.error);
        return 2;
    }
    if (const auto warning = service::settingsFileWarning(iniPath))
        std::fprintf(stderr, "song-downloader: %s\n", qUtf8Printable(service::terminalSafe(*warning)));
    for (const QString& warning : loaded.warnings)
        std::fprintf(stderr, "song-downloader: %s\n", qUtf8Printable(service::terminalSafe(warning)));
    QApplication app(argc, argv);
    // The desktop's proxy settings (on Windows the user's Internet settings) for every exchange.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    return app::run(*loaded.settings);
}
