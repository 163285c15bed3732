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

namespace service {
class TrackQueue;
}  // namespace service

namespace cli {

// One track the user asked for: the queue's wanted track (core/track_queue.h), and beside it
// the libraries searched for it, which only the reports read: a line of a track of several
// names the one that served. The label the queue gives a later duplicate is made from these
// when the track is added.
struct Wanted {
    service::TrackWanted track;
    QStringList keys{};  // several: the libraries searched (with get -n, track.sources stay empty: a row is taken)
};

class Archive;

struct RunSettings {
    service::Service service;
    // Every track's: its folder is absolute, as reports show it, and held open; --name, --ext-aac,
    // --no-continue, --dry-run and the rest of what the tracks do alike.
    std::shared_ptr<const service::TrackPolicy> policy;
    int jobs = 3;
    Archive* archive = nullptr;  // songs to skip and where saved ones go; none without --archive
    // The tracks to list, each noted as it ends, with its playing time; none without --playlist.
    PlaylistEntries* playlist = nullptr;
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
