// SPDX-License-Identifier: MIT
#pragma once

#include "cli/report.h"
#include "service/headers.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>

namespace cli {

// One track the user asked for.
struct Wanted {
    TrackLabel label;
    QString songId;   // empty: search label.query first and take the first song found
    QString failure;  // set: the track fails at once with this reason, without a request
};

struct RunSettings {
    service::Service service;
    QString formatLabel;
    QString folder;  // absolute
    int jobs = 3;
    bool skipExisting = false;
};

// The wanted tracks, at most settings.jobs at once, each reported as it goes. Two tracks
// whose files would have the same name never run both: the later is a duplicate.
struct TrackRun {
    TrackRun(RunSettings settings, QList<Wanted> wanted, Report& report, std::function<void()> onDone);

    RunSettings settings;
    QList<Wanted> wanted;
    Report& report;
    std::function<void()> onDone;  // once, when nothing runs and nothing more will start
    qsizetype next = 0;
    bool stopping = false;
    bool done = false;
    std::map<int, std::function<void()>> running;  // by number: how to abort it
    std::map<QString, QString> claimed;            // rules::sameFileKey(path) -> the track that has it
    std::map<int, QString> duplicateOf;            // by number: the track that had its name first
};

void startRun(TrackRun& run);
// Aborts every running track and starts no more; onDone follows once all have stopped.
void stopRun(TrackRun& run);

}  // namespace cli
