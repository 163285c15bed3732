// SPDX-License-Identifier: MIT
#include "cli/track_run.h"

#include "cli/text.h"
#include "service/answers.h"
#include "service/track_job.h"

#include <QFile>
#include <QFileInfo>

namespace cli {

namespace {

service::TrackOutcome failure(const service::Failure& why)
{
    service::TrackOutcome outcome;
    outcome.failure = why;
    return outcome;
}

service::TrackOutcome stopped()
{
    service::TrackOutcome outcome;
    outcome.result = service::TrackResult::Aborted;
    return outcome;
}

QByteArray storedName(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).fileName());
}

void reportOutcome(TrackRun& run, int number, const service::TrackOutcome& outcome, const QString& duplicateOf = {})
{
    const auto wanted = run.asked.find(number);
    if (wanted == run.asked.end())
        return;
    reportFinished(run.report, number, wanted->second.label, outcome, duplicateOf);
    run.asked.erase(wanted);
}

void checkDone(TrackRun& run)
{
    if (run.done || !run.running.empty() || !(run.stopping || (run.inputEnded && run.waiting.empty())))
        return;
    // Every track asked for and never started is still reported.
    while (!run.waiting.empty()) {
        const int number = run.waiting.front();
        run.waiting.pop_front();
        reportOutcome(run, number, stopped());
    }
    run.done = true;
    run.onDone();
}

// The track holding a name has ended: its duplicates are reported, or tried when it failed.
void settleClaim(TrackRun& run, int number, const service::TrackOutcome& outcome)
{
    const auto claim = run.claimed.find(storedName(outcome.path));
    if (outcome.path.isEmpty() || claim == run.claimed.end() || claim->second.number != number)
        return;
    const bool saved = outcome.result == service::TrackResult::Saved;
    const QString holder = claim->second.label;
    if (saved)
        claim->second.saved = true;
    else
        run.claimed.erase(claim);
    const auto [first, last] = run.held.equal_range(number);
    std::vector<std::pair<int, service::TrackOutcome>> duplicates;
    for (auto it = first; it != last; ++it)
        duplicates.push_back(it->second);
    run.held.erase(first, last);
    for (auto it = duplicates.rbegin(); it != duplicates.rend(); ++it) {
        if (saved)
            reportOutcome(run, it->first, it->second, holder);
        else
            run.waiting.push_front(it->first);
    }
}

void finish(TrackRun& run, int number, const service::TrackOutcome& outcome)
{
    run.running.erase(number);
    if (outcome.result == service::TrackResult::Duplicate) {
        const auto claim = run.claimed.find(storedName(outcome.path));
        if (claim == run.claimed.end())
            run.waiting.push_front(number);  // its holder failed meanwhile: try it after all
        else if (!claim->second.saved)
            run.held.emplace(claim->second.number, std::pair(number, outcome));
        else
            reportOutcome(run, number, outcome, claim->second.label);
    } else {
        reportOutcome(run, number, outcome);
        settleClaim(run, number, outcome);
    }
    startWaiting(run);
}

service::NameDecision checkName(TrackRun& run, int number, const QString& path)
{
    const QByteArray name = storedName(path);
    if (run.claimed.count(name) != 0)
        return service::NameDecision::Duplicate;
    const QFileInfo file(path);
    if (run.settings.skipExisting && (file.exists() || file.isSymLink()))
        return service::NameDecision::Skip;
    run.claimed.emplace(name, Claim{number, run.asked.at(number).label.text()});
    return service::NameDecision::Go;
}

void startTrack(TrackRun& run, int number, const QString& songId)
{
    // The tracks go to the current folder: the program has made the folder it was given its
    // current one, by the very bytes of its name.
    const service::TrackOrder order{run.asked.at(number).label.key, songId, run.settings.formatLabel, QString()};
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
    const TrackLabel& label = run.asked.at(number).label;
    auto* job = new service::SearchJob(run.settings.service, label.key, label.query);
    run.running[number] = [job] { job->abort(); };
    QObject::connect(job, &service::SearchJob::finished, job,
                     [&run, number, job](const std::optional<QJsonDocument>& answer, const service::Failure& why) {
                         job->deleteLater();
                         if (run.stopping)
                             return finish(run, number, stopped());
                         if (!answer)
                             return finish(run, number, failure(why));
                         const QList<answers::SearchSong> songs = answers::readSearchSongs(*answer);
                         if (songs.isEmpty())
                             return finish(run, number, failure({service::Failure::Kind::NoSong}));
                         run.asked.at(number).songId = songs.first().id;  // a second try asks no more
                         startTrack(run, number, songs.first().id);
                     });
    job->start();
}

}  // namespace

TrackRun::TrackRun(RunSettings runSettings, Report& runReport, std::function<void()> whenDone)
    : settings(std::move(runSettings)), report(runReport), onDone(std::move(whenDone))
{
}

void addTrack(TrackRun& run, Wanted wanted)
{
    const int number = run.added++;
    run.asked.emplace(number, std::move(wanted));
    run.waiting.push_back(number);
    ++run.report.tally.wanted;
}

void startWaiting(TrackRun& run)
{
    bool started = false;
    while (!run.stopping && !run.waiting.empty() && int(run.running.size()) < run.settings.jobs) {
        const int number = run.waiting.front();
        run.waiting.pop_front();
        started = true;
        const Wanted& wanted = run.asked.at(number);
        if (wanted.failure.failed()) {
            reportOutcome(run, number, failure(wanted.failure));
            continue;
        }
        reportStarted(run.report, number, wanted.label);
        if (wanted.songId.isEmpty())
            searchThenTrack(run, number);
        else
            startTrack(run, number, wanted.songId);
    }
    if (started && run.onRoom)
        run.onRoom();
    checkDone(run);
}

void dropWaiting(TrackRun& run)
{
    for (const int number : run.waiting)
        run.asked.erase(number);
    run.report.tally.wanted -= int(run.waiting.size());
    run.waiting.clear();
}

void endInput(TrackRun& run)
{
    run.inputEnded = true;
    startWaiting(run);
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
