// SPDX-License-Identifier: MIT
#pragma once

// The entries of a run's playlist are kept in a temporary file as the tracks end, not in
// memory: a run of a million tracks holds none of them while it runs, and only a few bytes
// for each while the playlist is written.

#include "core/track_job.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <optional>

namespace cli {

// Where an entry's file is known from: the run named it, or the archive's line of a song it
// skipped (looked up once the run ends).
enum class EntrySource { Run, Archive };

struct PlaylistEntry {
    int number = 0;  // the track's place in the input
    service::TrackResult result = service::TrackResult::Saved;
    EntrySource source = EntrySource::Run;
    QByteArray song;  // Archive: the song's part of its archive line ("qq 0039MnYb0qxYhV")
    QString label;    // Archive: how the lines name the track ("QQ 晴天"), to say it is left out
    QString path;     // absolute, as the reports show it
    QString title;
    QString singer;
    int seconds = -1;
};

// Entries in an unnamed temporary file: appended in any order, read back in order or by
// where they were put. The file is made at the first entry and goes with the spool.
class EntrySpool {
public:
    // Where the entry was put, or nothing when it could not be written (error() says why).
    std::optional<qint64> append(const PlaylistEntry& entry);
    // Back to the first entry, for reading them in the order they were put.
    bool rewind();
    // The next entry from there, and where it was; nothing at the end or on a failed read.
    std::optional<PlaylistEntry> next(qint64* where = nullptr);
    // The entry put at where; the reading in order goes on from where it was.
    std::optional<PlaylistEntry> readAt(qint64 where);
    qint64 count() const { return count_; }
    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }

private:
    std::nullopt_t fail(const QString& why);  // keeps the first failure

    std::unique_ptr<QTemporaryFile> file_;
    QDataStream stream_;
    qint64 count_ = 0;
    QString error_;
};

}  // namespace cli
