// SPDX-License-Identifier: MIT
#pragma once

// The playlist of a run (--playlist): an extended M3U, UTF-8 without a byte order mark, of the
// tracks in input order (not the order they ended in). A track saved, replaced, already there
// or the duplicate of an earlier one of the run is listed, each time at its place; a track
// that failed or was stopped is not. A song the archive skipped is listed at the path its
// archive line gives, named by its file's name (no request was made for its title and
// singer); one whose line gives no path, or whose file is gone, is left out, and a line on
// standard error says so. Each entry is "#EXTINF:<seconds>,<singer> - <title>" (as the tags have them) and the
// track's path relative to the folder the playlist really is in (its links resolved, as a
// player resolves them): forward slashes, or on Windows backslashes, which its players read;
// a path that would begin with "#" or a blank begins with "./" (".\" on Windows).
// The seconds are the saved track's, or those of the file already there, read the same
// bounded way; -1 when unknown. Each line names the track its file holds: a duplicate (two
// songs a --name template folds onto one file) carries the title, singer and length of the
// track saved there, and is left out when that track is not listed.

#include "playlist_spool.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <stop_token>

namespace cli {

class Archive;

// The entries of a run.
struct PlaylistEntries {
    EntrySpool ended;  // as the tracks ended
    // Once the run has ended: in input order, each with its path and length found.
    EntrySpool ordered;
    // An entry that names the track of another (by where each is in ordered): where that one
    // is; nothing when no listed track holds its file (it is left out). Few:
    // only duplicates and second tracks at one path.
    std::map<qint64, std::optional<qint64>> shownAs;
};

// Keeps the track when it is one to list.
void notePlaylistEntry(PlaylistEntries& entries, int number, const service::TrackOutcome& outcome);

// A song the archive skipped: listed where its archive line says it was saved.
void noteArchivedEntry(PlaylistEntries& entries, int number, const QByteArray& song, const QString& label);

// Puts the entries in input order once no track runs (blocking file work for a worker
// thread): gives the songs the archive skipped their paths from the archive's lines (those
// whose line has none, or whose file is gone, are left out, and a line for each of those
// says so, to be shown), and reads the lengths of the tracks already there from their files'
// headers (only a regular file is read: a FIFO at the name would never end). A stop ends it
// early, and no playlist is written then.
QStringList settlePlaylist(PlaylistEntries& entries, Archive* archive, const std::stop_token& stop);

// Whether the playlist at path would replace the file at other (both relative to
// currentFolder when not absolute): the same path, or an existing file reached another way.
bool samePlace(const QString& path, const QString& other, const QString& currentFolder);

// Why the playlist cannot be written at path (relative to currentFolder when not absolute),
// as one line, before the run: something other than a regular file stands there (a link, a
// FIFO, a device, a folder ...). The playlist replaces the file named, never what a link
// points to, and never a device or a pipe.
std::optional<QString> playlistRefusal(const QString& path, const QString& currentFolder);

// Writes the text to path (relative to currentFolder when not absolute) at once: into a new
// file beside it, each write checked and flushed to disk, then moved over it, so that nothing
// half-written is ever seen there and a failed write leaves the old playlist as it was. A
// path that is one of the listed tracks', or that is no longer a regular file, is refused.
// Why it could not be written, as one line. Once stop is requested it stops between two
// entries and leaves the old playlist as it was, saying nothing. Blocking file work, for the
// thread that settled the entries.
std::optional<QString> writePlaylist(const QString& path, const QString& currentFolder, PlaylistEntries& entries,
                                     const std::stop_token& stop);

}  // namespace cli
