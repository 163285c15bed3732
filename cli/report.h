// SPDX-License-Identifier: MIT
#pragma once

#include "options.h"
#include "base/retry.h"
#include "core/track_job.h"
#include "core/track_queue.h"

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
    int row = -1;        // get: the row of the search; batch: -1, the first song found
    QStringList keys{};  // several: the libraries searched; key is then the one that served

    QString text() const;  // how lines name it
};

struct Tally {
    int wanted = 0;
    int saved = 0;     // a new file
    int replaced = 0;  // saved over a file of that name
    int skipped = 0;   // already there, a duplicate of an earlier track of this run, or in the archive
    int failed = 0;
    int stopped = 0;     // stopped while under way
    int notStarted = 0;  // read ahead and not begun when the run was stopped: counted, not listed
    qint64 bytes = 0;    // of the tracks saved or replaced
};

// What a running track waits for, when it waits: the end of a back-off; and for its name, an
// earlier track of the same name, or an earlier one to be named.
struct TrackWait {
    qint64 retryAtMs = 0;  // the report's clock when the next attempt goes
    QString reason;        // why it is tried again, as the user reads it
    service::NameWait name = service::NameWait::None;
    int earlier = -1;  // the track its name waits for
};

struct RunningTrack {
    TrackLabel label;
    TrackWait wait;
    QString name;  // the file name as saved, once known
    qint64 received = 0;
    qint64 total = -1;
    std::deque<std::pair<qint64, qint64>> samples;  // (ms, bytes) of the last seconds, for the speed
    qint64 lineMs = 0;     // without a live display: when its last progress line went, or it started
    qint64 lineBytes = 0;  // and what it had received then
};

// Everything written to standard output while tracks run; failures go to standard error
// too (problem_lines.h).
struct Report {
    Report(ReportMode mode, QString folder, bool showFormat);

    ReportMode mode;
    bool quiet = false;                            // Plain: the failed lines alone, no other track line and no summary
    QString folder;                                // where the tracks go, absolute, as reports show it
    bool showFormat;                               // the run takes one of several formats: the lines name the one taken
    bool dryRun = false;                           // --dry-run: what would become of each track
    ExistingTrack existing = ExistingTrack::Keep;  // how the same command run again treats the tracks saved
    QString searching;                             // while get's search runs: what and where, for the live display
    Tally tally;
    std::map<int, RunningTrack> running;  // by the track's number in the run
    qint64 finishedBytes = 0;             // media bytes of tracks no longer running
    QElapsedTimer clock;
    qint64 lastDrawMs = -1'000;
    int drawnLines = 0;
    QTimer redraw;  // a pending redraw, to keep to ten a second
    QTimer tick;    // live: a redraw each second, so that the clocks move while no byte comes
    QTimer pace;    // otherwise: the progress lines of the running tracks (progress_lines.h)
};

// get's search has begun (query and library label), or ended (an empty query).
void reportSearching(Report& report, const QString& query, const QString& library);
void reportStarted(Report& report, int number, const TrackLabel& label);
// The track has its name: fileName under the folder (its folders too, with --name), or
// when that is not known the last part of its path.
void reportNamed(Report& report, int number, const QString& path, const QString& fileName = {});
void reportProgress(Report& report, int number, qint64 received, qint64 total);
// A track stopped before it began is counted, not listed: a stop in a long batch says one line
// a track under way, not one a line read ahead.
// ending is the queue's, as the run settled it: a saved track whose archive line could not be
// written is Failed, and skippedSong is a song the archive lists.
void reportFinished(Report& report, int number, const TrackLabel& label, const service::TrackEnd& ending);
// A line of a batch that cannot be used: a failed line (problem names the line), counted
// among the failed tracks; cause is its keyword for JSON.
void reportBadLine(Report& report, int line, const QString& cause, const QString& problem);

// An exchange of the track (or of a search) is tried again after a wait: a line on standard
// error, or in JSON mode a "retrying" event among the others. report: null for the search
// command, which has none.
void reportRetrying(Report* report, const TrackLabel& label, const service::RetryNote& note);
// The live display's line of the track shows what it waits for, counting down, instead of its
// bytes: the next attempt after note's wait; or, for its name, the end of the earlier track
// of that name, or (once its body is whole) an earlier track to be named.
void reportRetryWait(Report& report, int number, const service::RetryNote& note);
void reportNameWait(Report& report, int number, service::NameWait wait, int earlier);
// The summary line; interrupted says the run was stopped by a signal, then what each count was
// and how the same command goes on.
void reportSummary(Report& report, bool interrupted);

// "12.3 MiB", "512 KiB", "17 B".
QString byteText(qint64 bytes);

}  // namespace cli
