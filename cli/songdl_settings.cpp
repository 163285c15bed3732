// SPDX-License-Identifier: MIT
#include "cli/songdl_settings.h"

#include "cli/text.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace cli {

namespace {

const QStringList& knownKeys()
{
    static const QStringList keys{QStringLiteral("format"), QStringLiteral("output"), QStringLiteral("jobs"),
                                  QStringLiteral("retries"), QStringLiteral("tags")};
    return keys;
}

// A leading "~" is the home folder, as a shell would have it.
QString expandHome(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

std::optional<bool> parseBool(const QString& text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

}  // namespace

SongdlSettingsResult readSongdlSettings(const QString& iniPath)
{
    SongdlSettingsResult result;
    if (!QFileInfo::exists(iniPath))
        return result;
    QSettings file(iniPath, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("songdl"));
    // QSettings reads a value with commas as a list; keep it as the text written.
    const auto text = [&file](const QString& key) { return file.value(key).toStringList().join(QLatin1Char(',')); };
    const auto bad = [&iniPath](const QString& key, const QString& problem) {
        return Text::tr("%1 in [songdl] of %2: %3").arg(key, iniPath, problem);
    };
    QStringList unknown;
    for (const QString& key : file.childKeys()) {
        const QString value = text(key);
        if (key == QLatin1String("format")) {
            result.settings.formatLabels = parseFormats(value);
            if (!result.settings.formatLabels)
                result.error = bad(key, unknownFormat(value));
        } else if (key == QLatin1String("output")) {
            result.settings.folder = expandHome(value);
            if (value.isEmpty())
                result.error = bad(key, Text::tr("a folder is wanted."));
        } else if (key == QLatin1String("jobs")) {
            result.settings.jobs = parseJobs(value);
            if (!result.settings.jobs)
                result.error = bad(key, Text::tr("a number from 1 to 16 is wanted, not \"%1\".").arg(value));
        } else if (key == QLatin1String("retries")) {
            result.settings.retries = parseRetries(value);
            if (!result.settings.retries)
                result.error = bad(key, Text::tr("a number from 0 to 100 is wanted, not \"%1\".").arg(value));
        } else if (key == QLatin1String("tags")) {
            result.settings.tags = parseBool(value);
            if (!result.settings.tags)
                result.error = bad(key, Text::tr("true or false is wanted, not \"%1\".").arg(value));
        } else {
            unknown.append(key);
        }
        if (!result.error.isEmpty())
            return result;
    }
    if (!unknown.isEmpty())
        result.warning = Text::tr("warning: [songdl] of %1 has settings songdl does not know, left alone: %2 "
                                  "(it knows %3).")
                             .arg(iniPath, unknown.join(QStringLiteral(", ")), knownKeys().join(QStringLiteral(", ")));
    return result;
}

void applySongdlSettings(Options& options, const SongdlSettings& settings, const QStringList& given)
{
    if (settings.formatLabels && !given.contains(QLatin1String("format")))
        options.formatLabels = *settings.formatLabels;
    if (settings.folder && !given.contains(QLatin1String("output")))
        options.folder = *settings.folder;
    if (settings.jobs && !given.contains(QLatin1String("jobs")))
        options.jobs = *settings.jobs;
    if (settings.retries && !given.contains(QLatin1String("retries")))
        options.retries = *settings.retries;
    if (settings.tags && !given.contains(QLatin1String("no-tags")))
        options.tags = *settings.tags;
}

}  // namespace cli
