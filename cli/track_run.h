// SPDX-License-Identifier: MIT
#pragma once

#include "cli/report.h"
#include "base/failure.h"
#include "client/headers.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace service {
class TrackJob;
}

namespace cli {

// One track the user asked for.
struct Wanted {
    TrackLabel label;
    QString songId;            // empty: search label.query first and take the first song found
    QString album;             // the search row's album, for the tags
    service::Failure failure;  // set: the track fails at once with this cause, without a request
};

class Archive;

struct RunSettings {
    service::Service service;
    QStringList formatLabels;
    bool tags = true;  // write title, artist and album into the tracks
    QString folder;    // absolute, as reports show it; the tracks go to the current folder
    int jobs = 3;
    bool skipExisting = false;
    Archive* archive = nullptr;  // songs to skip and where saved ones go; none without --archive
};

// A file name taken by a track of this run.
struct Claim {
    int number = -1;  // the track that has it
    QString label;    // that track's label, for the duplicates' reports
    bool saved = false;
};

// A track whose name is known and whose name check has not been answered yet.
struct NameWait {
    QByteArray name;  // as the file system gets it (QFile::encodeName)
    QString path;
};

// The wanted tracks, added as they become known, at most settings.jobs at once, each reported
// as it goes. Two tracks whose files would have the same name never run both, and which one
// goes depends on the input order alone: a track's name is decided once every earlier track
// has its name (or has ended without one). The earliest takes the name; a later one waits
// until it ends, then is its duplicate when it was saved, or is tried when it failed.
struct TrackRun {
    TrackRun(RunSettings settings, Report& report, std::function<void()> onDone);

    RunSettings settings;
    Report& report;
    std::function<void()> onDone;  // once, when nothing runs and nothing more will start
    std::function<void()> onRoom;  // a waiting track has started: room for one more
    std::map<int, Wanted> asked;   // by number: every track not reported yet
    std::deque<int> waiting;       // asked and not started, in order
    int added = 0;
    bool inputEnded = false;
    bool stopping = false;
    bool done = false;
    std::map<int, std::function<void()>> running;  // by number: how to abort it
    // By the file name as the file system gets it (QFile::encodeName): names that differ only
    // in what cannot be written (a lone surrogate becomes U+FFFD) are one file.
    std::map<QByteArray, Claim> claimed;
    std::set<int> unnamed;                   // asked tracks that have no name yet and have not ended
    std::map<int, NameWait> nameWaits;       // by number, in input order
    std::map<int, service::TrackJob*> jobs;  // by number: the running track jobs
    std::set<int> replacing;                 // tracks saving over a file that was there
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
