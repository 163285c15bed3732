// SPDX-License-Identifier: MIT
#pragma once

#include "options.h"
#include "playlist.h"
#include "report.h"
#include "base/failure.h"
#include "client/headers.h"
#include "core/track_queue.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace rules {
struct NameTemplate;
}  // namespace rules

namespace service {
class TrackFolder;
class TrackQueue;
}  // namespace service

namespace cli {

// One track the user asked for.
struct Wanted {
    TrackLabel label;
    QString songId;            // empty: search label.query first and take the first song found
    QString album;             // the search row's album, for the tags
    service::Failure failure;  // set: the track fails at once with this cause, without a request
    QStringList singers = {};  // the search row's singers, for --name
    // Several: the libraries to try in order, instead of label.key and songId (TrackWanted).
    QList<service::TrackSource> sources;
};

class Archive;

struct RunSettings {
    service::Service service;
    QStringList formatLabels;
    bool tags = true;                                        // write title, artist and album into the tracks
    QString folder;                                          // absolute, as reports show it
    std::shared_ptr<const service::TrackFolder> openFolder;  // that folder, held open: the tracks go there
    int jobs = 3;
    ExistingTrack existing = ExistingTrack::Keep;
    Archive* archive = nullptr;  // songs to skip and where saved ones go; none without --archive
    // The tracks to list, each noted as it ends, with its playing time; none without --playlist.
    PlaylistEntries* playlist = nullptr;
    std::shared_ptr<const rules::NameTemplate> nameTemplate = nullptr;  // --name; none: title__singer.EXT
    QString singerSeparator = {};
    QString aacExtension = {};  // --ext-aac; empty: the window's
    bool continueParts = true;  // a track stopped half-way goes on in the next run; --no-continue: not
    service::AfterName afterName = service::AfterName::Fetch;  // --dry-run: Stop, each track ends at its name
};

// songdl's side of the download core's track queue (core/track_queue.h, which keeps the
// order of the tracks and their names): each track reported as it goes, the archive asked
// before a song is fetched and told of each one saved.
struct TrackRun {
    TrackRun(RunSettings settings, Report& report, std::function<void()> onDone);
    ~TrackRun();
    TrackRun(const TrackRun&) = delete;
    TrackRun& operator=(const TrackRun&) = delete;

    RunSettings settings;
    Report& report;
    std::function<void()> onDone;      // once, when nothing runs and nothing more will start
    std::function<void()> onRoom;      // a waiting track has started: room for one more
    std::map<int, TrackLabel> labels;  // by number: every track not reported yet
    std::unique_ptr<service::TrackQueue> queue;
};

// Queues one more track; it starts with startWaiting or once a running track ends.
void addTrack(TrackRun& run, Wanted wanted);
// Starts as many waiting tracks as there are free slots.
void startWaiting(TrackRun& run);
// Forgets the tracks added and not started (a batch that ends at a line it cannot use).
void dropWaiting(TrackRun& run);
// No more tracks will be added; onDone follows once the last has ended.
void endInput(TrackRun& run);
// Aborts every running track and starts no more: each track not yet ended is reported
// stopped, and onDone follows.
void stopRun(TrackRun& run);

}  // namespace cli
