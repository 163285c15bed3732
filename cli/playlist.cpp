// SPDX-License-Identifier: MIT
#include "cli/playlist.h"

#include "cli/local_names.h"
#include "cli/text.h"
#include "core/audio_duration.h"
#include "rules/rules.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace cli {

namespace {

// One line of the playlist holds no line break, nor another control character.
QString oneLine(const QString& text)
{
    QString line = shownName(text);
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return line;
}

QString absolutePath(const QString& path, const QString& currentFolder)
{
    return QDir::cleanPath(
        QDir::isAbsolutePath(path) || currentFolder.isEmpty() ? path : currentFolder + QLatin1Char('/') + path);
}

bool listed(service::TrackResult result)
{
    using service::TrackResult;
    return result == TrackResult::Saved || result == TrackResult::Skipped || result == TrackResult::Duplicate;
}

// Whether the playlist at `absolute` would stand where one of the tracks is: the same path, or
// an existing file that is one of them under another name (a link, another letter case).
std::optional<QString> trackAt(const QString& absolute, const PlaylistEntries& entries)
{
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    for (const auto& [number, entry] : entries) {
        if (QDir::cleanPath(entry.path) == absolute
            || (!canonical.isEmpty() && QFileInfo(entry.path).canonicalFilePath() == canonical))
            return entry.path;
    }
    return std::nullopt;
}

}  // namespace

bool samePlace(const QString& path, const QString& other, const QString& currentFolder)
{
    const QString absolute = absolutePath(path, currentFolder);
    const QString otherAbsolute = absolutePath(other, currentFolder);
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return absolute == otherAbsolute
        || (!canonical.isEmpty() && canonical == QFileInfo(otherAbsolute).canonicalFilePath());
}

void notePlaylistEntry(PlaylistEntries& entries, int number, const service::TrackOutcome& outcome)
{
    if (!listed(outcome.result) || outcome.path.isEmpty())
        return;
    entries[number] = {.result = outcome.result,
                       .path = outcome.path,
                       .title = outcome.title,
                       .singer = outcome.singer,
                       .seconds = outcome.result == service::TrackResult::Saved ? outcome.durationSeconds : -1};
}

bool hasPresentTracks(const PlaylistEntries& entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const auto& entry) { return entry.second.result == service::TrackResult::Skipped; });
}

void readPresentLengths(PlaylistEntries& entries)
{
    for (auto& [number, entry] : entries) {
        if (entry.result != service::TrackResult::Skipped || !QFileInfo(entry.path).isFile())
            continue;
        QFile file(entry.path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            continue;
        entry.seconds = service::audioSeconds(
            [&file](qint64 offset, char* data, qint64 length) {
                return file.seek(offset) && file.read(data, length) == length;
            },
            file.size());
    }
}

QByteArray playlistText(const PlaylistEntries& entries, const QString& folder)
{
    // A duplicate is the file an earlier track of the run saved: it plays as long.
    std::map<QString, int> savedSeconds;
    for (const auto& [number, entry] : entries) {
        if (entry.result != service::TrackResult::Duplicate)
            savedSeconds.emplace(entry.path, entry.seconds);
    }
    const QDir base(folder);
    QString text = QStringLiteral("#EXTM3U\n");
    for (const auto& [number, entry] : entries) {
        int seconds = entry.seconds;
        if (entry.result == service::TrackResult::Duplicate) {
            const auto saved = savedSeconds.find(entry.path);
            seconds = saved == savedSeconds.end() ? -1 : saved->second;
        }
        // Singer and title as the track's tags give them to a player: without the service's mark-up.
        text += QStringLiteral("#EXTINF:%1,%2 - %3\n")
                    .arg(seconds)
                    .arg(oneLine(rules::tagText(entry.singer)), oneLine(rules::tagText(entry.title)));
        text += oneLine(QDir::toNativeSeparators(base.relativeFilePath(entry.path))) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

std::optional<QString> writePlaylist(const QString& path, const QString& currentFolder, const PlaylistEntries& entries)
{
    const QString absolute = absolutePath(path, currentFolder);
    const auto problem = [&path](const QString& why) {
        return Text::tr("Cannot write the playlist \"%1\": %2.").arg(shownName(path), why);
    };
    // A name that is not UTF-8 would be written under another name.
    if (shownName(path) != path)
        return problem(Text::tr("its name is not UTF-8"));
    if (const auto track = trackAt(absolute, entries))
        return problem(Text::tr("it is the track \"%1\"").arg(shownName(*track)));
    QSaveFile file(absolute);
    if (!file.open(QIODevice::WriteOnly))
        return problem(file.errorString());
    const QByteArray text = playlistText(entries, QFileInfo(absolute).absolutePath());
    if (file.write(text) != text.size() || !file.commit())
        return problem(file.errorString());
    return std::nullopt;
}

}  // namespace cli
