// SPDX-License-Identifier: MIT
#pragma once

// The playlist of a run (--playlist): an extended M3U, UTF-8 without a byte order mark, of the
// tracks in input order (not the order they ended in). A track saved, replaced, already there
// (--skip-existing) or the duplicate of an earlier one of the run is listed, each time at its
// place; a track that failed or was stopped is not, nor one the archive skipped (it was never
// named). Each entry is "#EXTINF:<seconds>,<singer> - <title>" (as the tags have them) and the track's path relative to
// the playlist's folder: forward slashes, or on Windows backslashes, which its players read.
// The seconds are the saved track's (a duplicate has its original's), or those of the file
// already there, read the same bounded way; -1 when unknown.

#include "core/track_job.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace cli {

struct PlaylistEntry {
    service::TrackResult result = service::TrackResult::Saved;
    QString path;  // absolute, as the reports show it
    QString title;
    QString singer;
    int seconds = -1;
};

// The entries of a run, by the tracks' numbers (their input order).
using PlaylistEntries = std::map<int, PlaylistEntry>;

// Keeps the track when it is one to list.
void notePlaylistEntry(PlaylistEntries& entries, int number, const service::TrackOutcome& outcome);

// Whether a track is already there (--skip-existing): its length is still to be read.
bool hasPresentTracks(const PlaylistEntries& entries);
// Reads those lengths from their files' headers: blocking file work for a worker thread. Only
// a regular file is read (a FIFO at the name would never end).
void readPresentLengths(PlaylistEntries& entries);

// The whole text, for a playlist in folder (absolute).
QByteArray playlistText(const PlaylistEntries& entries, const QString& folder);

// Whether the playlist at path would replace the file at other (both relative to
// currentFolder when not absolute): the same path, or an existing file reached another way.
bool samePlace(const QString& path, const QString& other, const QString& currentFolder);

// Writes the text to path (relative to currentFolder when not absolute) at once: into a
// temporary file beside it, then renamed over it, so that nothing half-written is ever seen
// there. A path that is one of the listed tracks' is refused, so the track stays. Why it could
// not be written, as one line.
std::optional<QString> writePlaylist(const QString& path, const QString& currentFolder, const PlaylistEntries& entries);

}  // namespace cli
