// SPDX-License-Identifier: MIT
#include "playlist.h"

#include "archive.h"
#include "file_refusal.h"
#include "local_names.h"
#include "platform/file_kind.h"
#include "text.h"
#include "core/audio_duration.h"
#include "core/track_file.h"
#include "rules/rules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <set>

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

// The path with its folder's links resolved (the folder the file really is in), the file's
// own name kept: a track already there under a link is named as the run named it. As it was
// when the folder cannot be resolved.
QString realFilePath(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? path : QDir(folder).filePath(file.fileName());
}

QString realPath(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? folder : real;
}

// A track's line. Every M3U reader takes a line that begins with "#" for a comment, and many
// drop the blanks a line begins with: such a path is written from "./" (with a backslash on
// Windows), which names the same file.
QString entryLine(const QString& relative)
{
    const QString line = oneLine(QDir::toNativeSeparators(relative));
    if (line.startsWith(QLatin1Char('#')) || (!line.isEmpty() && line.front().isSpace()))
        return QDir::toNativeSeparators(QStringLiteral("./")) + line;
    return line;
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
                       .source = EntrySource::Run,
                       .song = {},
                       .label = {},
                       .path = outcome.path,
                       .title = outcome.title,
                       .singer = outcome.singer,
                       .seconds = outcome.result == service::TrackResult::Saved ? outcome.durationSeconds : -1};
}

void noteArchivedEntry(PlaylistEntries& entries, int number, const QByteArray& song, const QString& label)
{
    entries[number] = {.result = service::TrackResult::Skipped,
                       .source = EntrySource::Archive,
                       .song = song,
                       .label = label,
                       .path = {},
                       .title = {},
                       .singer = {},
                       .seconds = -1};
}

QStringList placeArchivedEntries(PlaylistEntries& entries, Archive& archive)
{
    std::set<QByteArray> songs;
    for (const auto& [number, entry] : entries) {
        if (entry.source == EntrySource::Archive)
            songs.insert(entry.song);
    }
    const std::map<QByteArray, QString> paths = archive.savedPaths(songs);
    QStringList leftOut;
    for (auto entry = entries.begin(); entry != entries.end();) {
        PlaylistEntry& archived = entry->second;
        if (archived.source != EntrySource::Archive) {
            ++entry;
            continue;
        }
        const auto path = paths.find(archived.song);
        if (path == paths.end()) {
            leftOut << Text::tr("%1 is left out of the playlist: the archive does not say where it was saved.")
                           .arg(oneLine(archived.label));
        } else if (platform::kindAt(path->second) != platform::FileKind::Regular) {
            leftOut << Text::tr("%1 is left out of the playlist: its file \"%2\" is gone.")
                           .arg(oneLine(archived.label), shownName(path->second));
        } else {
            archived.path = path->second;
            archived.title = QFileInfo(archived.path).completeBaseName();
            ++entry;
            continue;
        }
        entry = entries.erase(entry);
    }
    return leftOut;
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
    // The file at a path holds one track: the one saved there (a duplicate's earlier track), or
    // the first listed as already there. Every line of that path names that track, so that no
    // title names one song while its path holds another (two songs a --name template folds
    // onto one file).
    std::map<QString, const PlaylistEntry*> holders;
    for (const auto& [number, entry] : entries) {
        if (entry.result != service::TrackResult::Duplicate)
            holders.emplace(entry.path, &entry);
    }
    const QDir base(realPath(folder));
    QString text = QStringLiteral("#EXTM3U\n");
    for (const auto& [number, entry] : entries) {
        const auto holder = holders.find(entry.path);
        // A duplicate of a track that is not listed (saved, but its archive line failed): the
        // song its file holds is not known here, so no line could name it rightly.
        if (holder == holders.end())
            continue;
        const PlaylistEntry& shown = *holder->second;
        // Singer and title as the track's tags give them to a player: without the service's
        // mark-up. A song the archive skipped is known by its file's name alone.
        if (shown.source == EntrySource::Archive)
            text += QStringLiteral("#EXTINF:%1,%2\n").arg(shown.seconds).arg(oneLine(shown.title));
        else
            text += QStringLiteral("#EXTINF:%1,%2 - %3\n")
                        .arg(shown.seconds)
                        .arg(oneLine(rules::tagText(shown.singer)), oneLine(rules::tagText(shown.title)));
        text += entryLine(base.relativeFilePath(realFilePath(entry.path))) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

std::optional<QString> playlistRefusal(const QString& path, const QString& currentFolder)
{
    const platform::FileKind kind = platform::kindAt(absolutePath(path, currentFolder));
    if (kind == platform::FileKind::Regular || kind == platform::FileKind::Missing)
        return std::nullopt;
    return Text::tr("Cannot use \"%1\" as the playlist: %2.").arg(shownName(path), fileRefusal(kind));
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
    // Looked at again: something else may have come to stand at the name during the run.
    if (const platform::FileKind kind = platform::kindAt(absolute);
        kind != platform::FileKind::Regular && kind != platform::FileKind::Missing)
        return problem(fileRefusal(kind));
    // Written as a track is: a new file in the folder, every write checked and flushed to disk,
    // then moved over the name in one step. A write that fails (a full disk, a file-size
    // limit) leaves the old playlist as it was; a link that came to stand at the name would be
    // replaced, never written through.
    const QFileInfo place(absolute);
    service::TrackFile file;
    const QByteArray text = playlistText(entries, place.absolutePath());
    if (!file.open(place.absolutePath()) || !file.write(text) || !file.commit(place.fileName()))
        return problem(systemWords(file.error()));
    return std::nullopt;
}

}  // namespace cli
