// SPDX-License-Identifier: MIT
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace service {

// The settings, read once before the window is built and fixed for the run.
struct Settings {
    QString service_host;     // host name, IPv4 address or [IPv6] address, optionally with :port
    QString cookie_token;     // 256 lowercase hex characters, or empty when none is configured
    bool write_tags = false;  // write_tags=true: the window tags the tracks it saves; else bytes as served
};

struct SettingsResult {
    std::optional<Settings> settings;
    QString error;         // one line naming the setting and where to set it; never holds the token
    QStringList warnings;  // lines naming near misses of known names ([songd], fromat=); not fatal
};

// Which program reads the settings: each reads, and stops on, only the keys it uses.
enum class SettingsReader { Window, Songdl };

inline constexpr char kHostVariable[] = "SONG_DOWNLOADER_SERVICE_HOST";
inline constexpr char kTokenVariable[] = "SONG_DOWNLOADER_COOKIE_TOKEN";

// ~/.config/song-downloader/settings.ini on Linux, %APPDATA%\song-downloader\settings.ini
// on Windows.
QString settingsFilePath();

// The environment variables override the keys of the settings file, which is read as written
// (client/settings_file.h); a value that is not UTF-8 is refused, naming its key. songdlKeys:
// songdl's keys of [songdl], for the warnings on a near miss of one (see nearMissWarnings).
SettingsResult loadSettings(const QProcessEnvironment& env, const QString& iniPath,
                            SettingsReader reader = SettingsReader::Window, const QStringList& songdlKeys = {});

// One line of warning when the settings file holds a cookie token and other users may read
// it (group or others on Linux, the file's access list on Windows); nothing otherwise. The
// line names the file, never the token.
std::optional<QString> settingsFileWarning(const QString& iniPath);

bool isValidServiceHost(const QString& host);
bool isValidCookieToken(const QString& token);

}  // namespace service
