// SPDX-License-Identifier: MIT
#pragma once

#include "service/track_job.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <map>

namespace cli {

// Live: a redrawn block of running tracks on a terminal. Plain: one line per finished
// track, no escape codes. Json: one JSON object a line.
enum class ReportMode { Live, Plain, Json };

// Which wanted track a report is about.
struct TrackLabel {
    QString query;
    QString key;
    int row = -1;  // get: the row of the search; batch: -1, the first song found

    QString text() const;  // how lines name it
};

struct Tally {
    int wanted = 0;
    int saved = 0;
    int skipped = 0;  // already there, or a duplicate of an earlier track of this run
    int failed = 0;
    int stopped = 0;
};

struct RunningTrack {
    TrackLabel label;
    QString name;  // the file name as saved, once known
    qint64 received = 0;
    qint64 total = -1;
    std::deque<std::pair<qint64, qint64>> samples;  // (ms, bytes) of the last seconds, for the speed
};

// Everything written to standard output while tracks run.
struct Report {
    Report(ReportMode mode, QString folder);

    ReportMode mode;
    QString folder;  // where the tracks go, absolute, as reports show it
    Tally tally;
    std::map<int, RunningTrack> running;  // by the track's number in the run
    qint64 finishedBytes = 0;             // media bytes of tracks no longer running
    QElapsedTimer clock;
    qint64 lastDrawMs = -1'000;
    int drawnLines = 0;
    QTimer redraw;  // a pending redraw, to keep to ten a second
};

void reportStarted(Report& report, int number, const TrackLabel& label);
void reportNamed(Report& report, int number, const QString& path);
void reportProgress(Report& report, int number, qint64 received, qint64 total);
// duplicateOf names the earlier track when the outcome is Duplicate.
void reportFinished(Report& report, int number, const TrackLabel& label, const service::TrackOutcome& outcome,
                    const QString& duplicateOf = {});
// The summary line; interrupted says the run was stopped by a signal.
void reportSummary(Report& report, bool interrupted);

// "12.3 MiB", "512 KiB", "17 B".
QString byteText(qint64 bytes);

}  // namespace cli
