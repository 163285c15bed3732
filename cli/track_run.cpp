// SPDX-License-Identifier: MIT
#include "cli/track_run.h"

#include "cli/text.h"
#include "service/answers.h"
#include "service/rules.h"
#include "service/track_job.h"

#include <QFileInfo>

namespace cli {

namespace {

void fillSlots(TrackRun& run);

service::TrackOutcome failure(const QString& reason, service::TrackStep step = service::TrackStep::Details)
{
    service::TrackOutcome outcome;
    outcome.step = step;
    outcome.reason = reason;
    return outcome;
}

void checkDone(TrackRun& run)
{
    if (!run.done && run.running.empty() && (run.stopping || run.next >= run.wanted.size())) {
        run.done = true;
        run.onDone();
    }
}

void finish(TrackRun& run, int number, const service::TrackOutcome& outcome)
{
    run.running.erase(number);
    const auto duplicate = run.duplicateOf.find(number);
    reportFinished(run.report, number, run.wanted.at(number).label, outcome,
                   duplicate == run.duplicateOf.end() ? QString() : duplicate->second);
    fillSlots(run);
    checkDone(run);
}

service::NameDecision checkName(TrackRun& run, int number, const QString& path)
{
    const QString key = rules::sameFileKey(path);
    const auto earlier = run.claimed.find(key);
    if (earlier != run.claimed.end()) {
        run.duplicateOf[number] = earlier->second;
        return service::NameDecision::Duplicate;
    }
    const QFileInfo file(path);
    if (run.settings.skipExisting && (file.exists() || file.isSymLink()))
        return service::NameDecision::Skip;
    run.claimed.emplace(key, run.wanted.at(number).label.text());
    return service::NameDecision::Go;
}

void startTrack(TrackRun& run, int number, const QString& songId)
{
    const service::TrackOrder order{run.wanted.at(number).label.key, songId, run.settings.formatLabel,
                                    run.settings.folder};
    auto* job = new service::TrackJob(run.settings.service, order,
                                      [&run, number](const QString& path) { return checkName(run, number, path); });
    run.running[number] = [job] { job->abort(); };
    QObject::connect(job, &service::TrackJob::named, job,
                     [&run, number](const QString& path) { reportNamed(run.report, number, path); });
    QObject::connect(job, &service::TrackJob::progress, job, [&run, number](qint64 received, qint64 total) {
        reportProgress(run.report, number, received, total);
    });
    QObject::connect(job, &service::TrackJob::finished, job, [&run, number, job](const service::TrackOutcome& outcome) {
        job->deleteLater();
        finish(run, number, outcome);
    });
    job->start();
}

// A batch line: the first song the search finds, then its track.
void searchThenTrack(TrackRun& run, int number)
{
    const TrackLabel& label = run.wanted.at(number).label;
    auto* job = new service::SearchJob(run.settings.service, label.key, label.query);
    run.running[number] = [job] { job->abort(); };
    QObject::connect(job, &service::SearchJob::finished, job,
                     [&run, number, job](const std::optional<QJsonDocument>& answer) {
                         job->deleteLater();
                         if (run.stopping) {
                             service::TrackOutcome stopped;
                             stopped.result = service::TrackResult::Aborted;
                             return finish(run, number, stopped);
                         }
                         if (!answer)
                             return finish(run, number, failure(Text::tr("the search failed")));
                         const QList<answers::SearchSong> songs = answers::readSearchSongs(*answer);
                         if (songs.isEmpty())
                             return finish(run, number, failure(Text::tr("the search found no song")));
                         startTrack(run, number, songs.first().id);
                     });
    job->start();
}

void fillSlots(TrackRun& run)
{
    while (!run.stopping && run.next < run.wanted.size() && int(run.running.size()) < run.settings.jobs) {
        const int number = int(run.next++);
        const Wanted& wanted = run.wanted.at(number);
        if (!wanted.failure.isEmpty()) {
            reportFinished(run.report, number, wanted.label, failure(wanted.failure));
            continue;
        }
        reportStarted(run.report, number, wanted.label);
        if (wanted.songId.isEmpty())
            searchThenTrack(run, number);
        else
            startTrack(run, number, wanted.songId);
    }
}

}  // namespace

TrackRun::TrackRun(RunSettings runSettings, QList<Wanted> wantedTracks, Report& runReport,
                   std::function<void()> whenDone)
    : settings(std::move(runSettings)), wanted(std::move(wantedTracks)), report(runReport), onDone(std::move(whenDone))
{
}

void startRun(TrackRun& run)
{
    fillSlots(run);
    checkDone(run);
}

void stopRun(TrackRun& run)
{
    run.stopping = true;
    // Copied first: an abort may finish its track at once, which changes the map.
    std::vector<std::function<void()>> aborts;
    for (const auto& [number, abort] : run.running)
        aborts.push_back(abort);
    for (const auto& abort : aborts)
        abort();
    checkDone(run);
}

}  // namespace cli
