// SPDX-License-Identifier: MIT
#include "playlist.h"

#include "archive.h"
#include "file_refusal.h"
#include "local_names.h"
#include "platform/file_kind.h"
#include "text.h"
#include "core/audio_duration.h"
#include "core/track_file.h"
#include "rules/digest.h"
#include "rules/rules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <set>
#include <vector>

namespace cli {

namespace {

constexpr qsizetype kWriteChunk = 64 * 1024;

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

// The two lines of an entry whose file holds the track shown (itself, or the track a
// duplicate's file holds). Singer and title as the track's tags give them to a player: without
// the service's mark-up. A song the archive skipped is known by its file's name alone.
QByteArray entryLines(const PlaylistEntry& shown, const QString& path, const QDir& base)
{
    QString text = shown.source == EntrySource::Archive
        ? QStringLiteral("#EXTINF:%1,%2\n").arg(shown.seconds).arg(oneLine(shown.title))
        : QStringLiteral("#EXTINF:%1,%2 - %3\n")
              .arg(shown.seconds)
              .arg(oneLine(rules::tagText(shown.singer)), oneLine(rules::tagText(shown.title)));
    text += entryLine(base.relativeFilePath(realFilePath(path))) + QLatin1Char('\n');
    return text.toUtf8();
}

// The length of a track already there, from its file's header; -1 when unknown.
int presentLength(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    return service::audioSeconds(
        [&file](qint64 offset, char* data, qint64 length) {
            return file.seek(offset) && file.read(data, length) == length;
        },
        file.size());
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
    // A failed write is said when the playlist would be written.
    entries.ended.append({.number = number,
                          .result = outcome.result,
                          .source = EntrySource::Run,
                          .song = {},
                          .label = {},
                          .path = outcome.path,
                          .title = outcome.title,
                          .singer = outcome.singer,
                          .seconds = outcome.result == service::TrackResult::Saved ? outcome.durationSeconds : -1});
}

void noteArchivedEntry(PlaylistEntries& entries, int number, const QByteArray& song, const QString& label)
{
    entries.ended.append({.number = number,
                          .result = service::TrackResult::Skipped,
                          .source = EntrySource::Archive,
                          .song = song,
                          .label = label,
                          .path = {},
                          .title = {},
                          .singer = {},
                          .seconds = -1});
}

QStringList settlePlaylist(PlaylistEntries& entries, Archive* archive, const std::stop_token& stop)
{
    // Where each entry is in the file, in input order: a few bytes a track, held while the
    // playlist is made.
    struct Place {
        int number;
        qint64 where;
    };
    std::vector<Place> places;
    places.reserve(std::size_t(entries.ended.count()));
    std::set<QByteArray> songs;
    entries.ended.rewind();
    qint64 where = 0;
    while (const auto entry = entries.ended.next(&where)) {
        places.push_back({entry->number, where});
        if (entry->source == EntrySource::Archive)
            songs.insert(entry->song);
    }
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.number < b.number; });
    const std::map<QByteArray, QString> paths =
        archive && !songs.empty() ? archive->savedPaths(songs) : std::map<QByteArray, QString>();
    songs.clear();

    // Each entry by the path its file has: which one holds the file at a path is found once
    // all are known.
    // Sixteen bytes: the input order is the order of `where`, as ordered is written in it.
    struct Key {
        std::uint64_t path;
        std::uint64_t where : 63;     // in ordered
        std::uint64_t duplicate : 1;  // one type for both: Windows compilers pack only fields of one type
    };
    static_assert(sizeof(Key) == 16);
    std::vector<Key> keys;
    keys.reserve(places.size());
    QStringList leftOut;
    for (const Place& place : places) {
        if (stop.stop_requested())
            return leftOut;
        auto entry = entries.ended.readAt(place.where);
        if (!entry)
            break;
        if (entry->source == EntrySource::Archive) {
            const auto path = paths.find(entry->song);
            if (path == paths.end()) {
                leftOut << Text::tr("%1 is left out of the playlist: the archive does not say where it was saved.")
                               .arg(oneLine(entry->label));
                continue;
            }
            if (platform::kindAt(path->second) != platform::FileKind::Regular) {
                leftOut << Text::tr("%1 is left out of the playlist: its file \"%2\" is gone.")
                               .arg(oneLine(entry->label), shownName(path->second));
                continue;
            }
            entry->path = path->second;
            entry->title = QFileInfo(entry->path).completeBaseName();
        }
        if (entry->result == service::TrackResult::Skipped)
            entry->seconds = presentLength(entry->path);
        const auto put = entries.ordered.append(*entry);
        if (!put)
            break;
        keys.push_back({.path = rules::digest64(entry->path.toUtf8()),
                        .where = std::uint64_t(*put),
                        .duplicate = entry->result == service::TrackResult::Duplicate});
    }
    places = {};

    // The file at a path holds one track: the one saved there (a duplicate's earlier track),
    // or the first listed as already there. Every line of that path names that track, so that
    // no title names one song while its path holds another (two songs a --name template folds
    // onto one file). A duplicate of a track that is not listed (saved, but its archive line
    // failed) is left out: the song its file holds is not known here.
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return a.path != b.path ? a.path < b.path : a.where < b.where; });
    for (auto group = keys.begin(); group != keys.end();) {
        const auto end = std::find_if(group, keys.end(), [&group](const Key& key) { return key.path != group->path; });
        const auto holder = std::find_if(group, end, [](const Key& key) { return !key.duplicate; });
        for (auto key = group; key != end; ++key) {
            if (holder == end)
                entries.shownAs[qint64(key->where)] = std::nullopt;
            else if (key != holder)
                entries.shownAs[qint64(key->where)] = qint64(holder->where);
        }
        group = end;
    }
    return leftOut;
}

std::optional<QString> playlistRefusal(const QString& path, const QString& currentFolder)
{
    const platform::FileKind kind = platform::kindAt(absolutePath(path, currentFolder));
    if (kind == platform::FileKind::Regular || kind == platform::FileKind::Missing)
        return std::nullopt;
    return Text::tr("Cannot use \"%1\" as the playlist: %2.").arg(shownName(path), fileRefusal(kind));
}

std::optional<QString> writePlaylist(const QString& path, const QString& currentFolder, PlaylistEntries& entries,
                                     const std::stop_token& stop)
{
    const QString absolute = absolutePath(path, currentFolder);
    const auto problem = [&path](const QString& why) {
        return Text::tr("Cannot write the playlist \"%1\": %2.").arg(shownName(path), why);
    };
    // A name that is not UTF-8 would be written under another name.
    if (shownName(path) != path)
        return problem(Text::tr("its name is not UTF-8"));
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
    if (!file.open(place.absolutePath()))
        return problem(systemWords(file.error()));
    // Nor does it stand where one of the tracks is: the same path, or an existing file that is
    // one of them under another name (a link, another letter case).
    const QString canonical = place.canonicalFilePath();
    const QDir base(realPath(place.absolutePath()));
    QByteArray text = "#EXTM3U\n";
    entries.ordered.rewind();
    qint64 at = 0;
    while (const auto entry = entries.ordered.next(&at)) {
        // A stop signal leaves the playlist as it was: this file is never named.
        if (stop.stop_requested())
            return std::nullopt;
        if (QDir::cleanPath(entry->path) == absolute
            || (!canonical.isEmpty() && QFileInfo(entry->path).canonicalFilePath() == canonical))
            return problem(Text::tr("it is the track \"%1\"").arg(shownName(entry->path)));
        std::optional<PlaylistEntry> holder;
        if (const auto shown = entries.shownAs.find(at); shown != entries.shownAs.end()) {
            if (!shown->second)
                continue;
            holder = entries.ordered.readAt(*shown->second);
            if (!holder)
                break;
        }
        text += entryLines(holder && holder->path == entry->path ? *holder : *entry, entry->path, base);
        // Written as it grows: the text of a long run is never held whole.
        if (text.size() >= kWriteChunk) {
            if (!file.write(text))
                return problem(systemWords(file.error()));
            text.clear();
        }
    }
    for (const EntrySpool* spool : {&entries.ended, &entries.ordered}) {
        if (spool->failed())
            return problem(spool->error());
    }
    if (!file.write(text) || !file.commit(place.fileName()))
        return problem(systemWords(file.error()));
    return std::nullopt;
}

}  // namespace cli
