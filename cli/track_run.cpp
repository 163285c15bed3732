// SPDX-License-Identifier: MIT
#include "track_run.h"

#include "archive.h"
#include "text.h"
#include "core/track_file.h"
#include "core/track_queue.h"
#include "rules/rules.h"

namespace cli {

namespace {

// Without an archive, skipSong stays empty. With one, the lambda keeps the bare pointer, so the
// archive must outlive the queue.
service::QueueSettings queueSettings(const RunSettings& settings)
{
    service::QueueSettings queue{
        .service = settings.service, .policy = settings.policy, .maxRunning = settings.jobs, .skipSong = {}};
    // In the archive when the run began: skipped without a request.
    if (Archive* archive = settings.archive)
        queue.skipSong = [archive](const QString& key, const QString& songId) { return archive->has(key, songId); };
    return queue;
}

// A saved track whose line could not go into the archive fails with that cause: the next run
// would fetch it again, and the summary and exit status must say so.
void archiveSaved(TrackRun& run, const TrackLabel& label, service::TrackEnd& ending)
{
    // Failed, stopped and skipped tracks leave the archive as it is.
    if (!run.settings.archive || ending.outcome.result != service::TrackResult::Saved)
        return;
    // add returns an error number only on failure. That number goes into the failure with the
    // archive's path and the system's words for it, and replaces the track's Saved result.
    if (const auto error = run.settings.archive->add(label.key, ending.songId, ending.outcome.path)) {
        ending.outcome.result = service::TrackResult::Failed;
        ending.outcome.failure = {service::Failure::Kind::ArchiveNotAdded, *error, run.settings.archive->shownPath(),
                                  systemWords(*error)};
    }
}

// Settles how a track ended, then passes it to the playlist and the report. The order matters: the
// serving library is set first because the archive line uses it, and archiving comes next because
// it can turn Saved into Failed.
void reportEnd(TrackRun& run, int number, const service::TrackEnd& end)
{
    // A number without a label has been reported or dropped already, so no track is counted twice.
    const auto label = run.labels.find(number);
    if (label == run.labels.end())
        return;
    // The library that served: the archive's line, the reports' library. A track none served
    // keeps its first, and its ending names each one tried.
    if (!end.key.isEmpty() && end.tried.isEmpty())
        label->second.key = end.key;
    // A copy, because the signal's ending is const and the steps below change it.
    service::TrackEnd ending = end;
    archiveSaved(run, label->second, ending);
    // Each ending makes at most one playlist note. A song skipped through the archive is noted by
    // its archive line, any other track by its outcome.
    if (run.settings.playlist && ending.skippedSong)
        noteArchivedEntry(*run.settings.playlist, number, Archive::line(label->second.key, ending.songId),
                          rules::libraryLabel(label->second.key) + QLatin1Char(' ') + label->second.text());
    else if (run.settings.playlist)
        notePlaylistEntry(*run.settings.playlist, number, ending.outcome);
    // What the reports name a track by, also when it ended before the details were read.
    if (ending.outcome.formatLabel.isEmpty())
        ending.outcome.formatLabel = run.settings.policy->formatLabels.join(QLatin1Char('/'));
    reportFinished(run.report, number, label->second, ending);
    // Erased last, since the calls above still read the label through this iterator.
    run.labels.erase(label);
}

}  // namespace

// The queue is built from the member settings, as runSettings has been moved from by then. This
// relies on settings being declared before queue.
TrackRun::TrackRun(RunSettings runSettings, Report& runReport, std::function<void()> whenDone)
    : settings(std::move(runSettings)), report(runReport), onDone(std::move(whenDone)),
      queue(std::make_unique<service::TrackQueue>(queueSettings(settings)))
{
    using service::TrackQueue;
    // With the queue as context, the connections end when it does. The lambdas hold this, which is
    // why a TrackRun cannot be copied.
    QObject* const scope = queue.get();
    // at() throws for an unknown number, so a track must not start before addTrack has stored its
    // label.
    QObject::connect(queue.get(), &TrackQueue::started, scope,
                     [this](int number) { reportStarted(report, number, labels.at(number)); });
    QObject::connect(queue.get(), &TrackQueue::named, scope,
                     [this](int number, const QString& path, const QString& fileName) {
                         reportNamed(report, number, path, fileName);
                     });
    QObject::connect(queue.get(), &TrackQueue::progress, scope, [this](int number, qint64 received, qint64 total) {
        reportProgress(report, number, received, total);
    });
    QObject::connect(queue.get(), &TrackQueue::retrying, scope, [this](int number, const service::RetryNote& note) {
        reportRetrying(&report, labels.at(number), note);
        reportRetryWait(report, number, note);
    });
    QObject::connect(
        queue.get(), &TrackQueue::nameWait, scope,
        [this](int number, service::NameWait wait, int earlier) { reportNameWait(report, number, wait, earlier); });
    QObject::connect(queue.get(), &TrackQueue::ended, scope,
                     [this](int number, const service::TrackEnd& end) { reportEnd(*this, number, end); });
    QObject::connect(queue.get(), &TrackQueue::room, scope, [this] {
        // onRoom is optional and set after construction. onDone is called unchecked, so the
        // constructor must be given a real function.
        if (onRoom)
            onRoom();
    });
    QObject::connect(queue.get(), &TrackQueue::done, scope, [this] { onDone(); });
}

// Members are destroyed in reverse order, so the queue goes first, while the labels its handlers
// use still exist.
TrackRun::~TrackRun() = default;

void addTrack(TrackRun& run, Wanted wanted)
{
    // The label copies what it needs before the track is moved into the queue, and its text
    // travels with the track.
    TrackLabel label{
        .query = wanted.track.query, .key = wanted.track.key, .row = wanted.track.row, .keys = wanted.keys};
    wanted.track.label = label.text();
    const int number = run.queue->add(std::move(wanted.track));
    run.labels.emplace(number, std::move(label));
    ++run.report.tally.wanted;
}

void startWaiting(TrackRun& run)
{
    run.queue->startWaiting();
}

void dropWaiting(TrackRun& run)
{
    // The count goes down with the labels: of ten wanted tracks with three dropped, the summary
    // counts seven.
    const std::vector<int> dropped = run.queue->dropWaiting();
    for (const int number : dropped)
        run.labels.erase(number);
    run.report.tally.wanted -= int(dropped.size());
}

void endInput(TrackRun& run)
{
    run.queue->endInput();
}

void stopRun(TrackRun& run)
{
    // The labels are left in place, because reportEnd needs them for the tracks that now end.
    run.queue->stop();
}

}  // namespace cli
