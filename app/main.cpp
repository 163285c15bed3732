#include "app/settings_notice.h"
#include "app/startup.h"
#include "service/settings.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Settings first: a bad one ends the program before any window opens.
    const service::SettingsResult loaded =
        service::loadSettings(QProcessEnvironment::systemEnvironment(), service::settingsFilePath());
    if (!loaded.settings) {
        std::fprintf(stderr, "song-downloader: %s\n", qUtf8Printable(loaded.error));
        notifySettingsProblem(argc, argv, loaded.error);
        return 2;
    }
    QApplication app(argc, argv);
    return run(*loaded.settings);
}
