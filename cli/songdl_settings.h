// SPDX-License-Identifier: MIT
#pragma once

#include "options.h"

#include <QString>
#include <QStringList>

namespace cli {

// The section [songdl] of the settings file the window also reads: defaults for songdl's
// options. The window ignores the section, and songdl the window's write_tags. Read as
// written (client/settings_file.h): a value that is not UTF-8 is refused, naming its key.
struct SongdlSettings {
    std::optional<QStringList> formatLabels;  // format
    std::optional<QString> folder;            // output ("~/" for the home folder)
    std::optional<int> jobs;                  // jobs
    std::optional<int> retries;               // retries
    std::optional<qint64> limitRate;          // limit_rate: as --limit-rate
    std::optional<bool> tags;                 // tags: true or false, yes or no ...
    std::optional<QString> proxy;             // proxy: as --proxy
    std::optional<QString> nameTemplate;      // name: as --name
    std::optional<QString> singerSeparator;   // singer_separator: as --singer-separator
    std::optional<QString> aacExtension;      // ext_aac: as --ext-aac
    std::optional<QStringList> prefer;        // prefer: as --prefer
    std::optional<bool> forceOverwrites;      // force_overwrites: true as --force-overwrites
    std::optional<bool> continueParts;        // continue: false is --no-continue
};

struct SongdlSettingsResult {
    SongdlSettings settings;
    QString error;    // one line naming the setting and the file: the run must not go on
    QString warning;  // one line naming the keys the section should not have
};

SongdlSettingsResult readSongdlSettings(const QString& iniPath);

// The settings fill in what the command line did not set (given: the long names it set).
void applySongdlSettings(Options& options, const SongdlSettings& settings, const QStringList& given);

}  // namespace cli
