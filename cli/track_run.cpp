// SPDX-License-Identifier: MIT
#include "cli/track_run.h"

#include "cli/archive.h"
#include "cli/search_answer.h"
#include "cli/text.h"
#include "rules/answers.h"
#include "rules/rules.h"
#include "core/track_job.h"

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

Ending endingOf(const service::TrackOutcome& outcome)
{
    Ending ending;
    ending.outcome = outcome;
    return ending;
}

// The name as the file system gets it: names that differ only in what cannot be written are
// one file, and so, on Windows, are names that differ only in case.
QByteArray storedName(const QString& path)
{
    return rules::storedBytes(rules::sameFileKey(QFileInfo(path).fileName()));
}

void reportOutcome(TrackRun& run, int number, Ending ending)
{
    const auto wanted = run.asked.find(number);
    if (wanted == run.asked.end())
        return;
    // What the reports name a track by, also when it ended before the details were read.
    if (ending.songId.isEmpty())
        ending.songId = wanted->second.songId;
    if (ending.outcome.formatLabel.isEmpty())
        ending.outcome.formatLabel = run.settings.formatLabels.join(QLatin1Char('/'));
    reportFinished(run.report, number, wanted->second.label, ending);
    run.asked.erase(wanted);
    run.unnamed.erase(number);
}

void checkDone(TrackRun& run)
{
    if (run.done || !run.running.empty() || !(run.stopping || (run.inputEnded && run.waiting.empty())))
        return;
    // Every track asked for and never started is still reported.
    while (!run.waiting.empty()) {
        const int number = run.waiting.front();
        run.waiting.pop_front();
        reportOutcome(run, number, endingOf(stopped()));
    }
    run.done = true;
    run.onDone();
}

// The answer to a track's name check, once it can be given: Wait while an earlier track has no
// name yet, or holds this name and has not ended.
service::NameDecision decideName(TrackRun& run, int number)
{
    const NameWait& wait = run.nameWaits.at(number);
    if (!run.unnamed.empty() && *run.unnamed.begin() < number)
        return service::NameDecision::Wait;
    const auto claim = run.claimed.find(wait.name);
    if (claim != run.claimed.end())
        return claim->second.saved ? service::NameDecision::Duplicate : service::NameDecision::Wait;
    const QFileInfo file(wait.path);
    const bool there = file.exists() || file.isSymLink();
    if (run.settings.skipExisting && there)
        return service::NameDecision::Skip;
    run.claimed.emplace(wait.name, Claim{number, run.asked.at(number).label.text()});
    if (there)
        run.replacing.insert(number);
    return service::NameDecision::Go;
}

// Answers every name check that can be answered now, the earliest track first. An answer may
// end its track at once and change what waits: each time the walk begins again.
void settleNames(TrackRun& run)
{
    for (auto wait = run.nameWaits.begin(); wait != run.nameWaits.end() && !run.stopping;) {
        const int number = wait->first;
        const service::NameDecision decision = decideName(run, number);
        if (decision == service::NameDecision::Wait) {
            ++wait;
            continue;
        }
        run.nameWaits.erase(wait);
        if (const auto job = run.jobs.find(number); job != run.jobs.end())
            job->second->decide(decision);
        wait = run.nameWaits.begin();
    }
}

// The track holding a name has ended: saved, later tracks of that name are its duplicates;
// otherwise the name is free again.
void settleClaim(TrackRun& run, int number, const service::TrackOutcome& outcome)
{
    const auto claim = run.claimed.find(storedName(outcome.path));
    if (outcome.path.isEmpty() || claim == run.claimed.end() || claim->second.number != number)
        return;
    if (outcome.result == service::TrackResult::Saved)
        claim->second.saved = true;
    else
        run.claimed.erase(claim);
}

// A saved track whose line could not go into the archive fails with that cause: the next run
// would fetch it again, and the summary and exit status must say so.
void archiveSaved(TrackRun& run, int number, Ending& ending)
{
    if (!run.settings.archive || ending.outcome.result != service::TrackResult::Saved)
        return;
    const Wanted& wanted = run.asked.at(number);
    if (const auto error = run.settings.archive->add(wanted.label.key, wanted.songId)) {
        ending.outcome.result = service::TrackResult::Failed;
        ending.outcome.failure = {service::Failure::Kind::ArchiveNotAdded, *error, run.settings.archive->shownPath(),
                                  systemWords(*error)};
    }
}

void finish(TrackRun& run, int number, const service::TrackOutcome& outcome)
{
    run.running.erase(number);
    run.jobs.erase(number);
    run.nameWaits.erase(number);
    Ending ending = endingOf(outcome);
    if (outcome.result == service::TrackResult::Duplicate) {
        const auto claim = run.claimed.find(storedName(outcome.path));
        ending.duplicateOf = claim == run.claimed.end() ? QString() : claim->second.label;
    }
    ending.replaced = run.replacing.erase(number) != 0;
    archiveSaved(run, number, ending);
    reportOutcome(run, number, ending);
    settleClaim(run, number, outcome);
    startWaiting(run);
}

service::NameDecision checkName(TrackRun& run, int number, const QString& path)
{
    run.unnamed.erase(number);
    run.nameWaits[number] = NameWait{storedName(path), path};
    // This track's own answer comes through decide() as well, from the walk.
    settleNames(run);
    return service::NameDecision::Wait;
}

// In the archive when the run began: skipped without a request. A song this run saves is
// not looked up here: a second track of it has the same name, and is its duplicate.
bool archived(const TrackRun& run, int number, const QString& songId)
{
    return run.settings.archive && run.settings.archive->has(run.asked.at(number).label.key, songId);
}

Ending archivedEnding(const QString& songId)
{
    Ending ending;
    ending.outcome.result = service::TrackResult::Skipped;
    ending.archived = true;
    ending.songId = songId;
    return ending;
}

void startTrack(TrackRun& run, int number, const QString& songId, const QString& album)
{
    run.asked.at(number).songId = songId;
    run.asked.at(number).album = album;
    // The tracks go to the current folder: the program has made the folder it was given its
    // current one, by the very bytes of its name.
    const service::TrackOrder order{
        run.asked.at(number).label.key, songId, run.settings.formatLabels, QString(), run.settings.tags, album};
    auto* job = new service::TrackJob(run.settings.service, order,
                                      [&run, number](const QString& path) { return checkName(run, number, path); });
    run.running[number] = [job] { job->abort(); };
    run.jobs[number] = job;
    QObject::connect(job, &service::TrackJob::named, job,
                     [&run, number](const QString& path) { reportNamed(run.report, number, path); });
    QObject::connect(job, &service::TrackJob::progress, job, [&run, number](qint64 received, qint64 total) {
        reportProgress(run.report, number, received, total);
    });
    QObject::connect(job, &service::TrackJob::finished, job,
                     [&run, number](const service::TrackOutcome& outcome) { finish(run, number, outcome); });
    job->start();
}

// A batch line: the first song the search finds, then its track.
void searchThenTrack(TrackRun& run, int number)
{
    const TrackLabel& label = run.asked.at(number).label;
    auto* job = new service::SearchJob(run.settings.service, label.key, label.query);
    run.running[number] = [job] { job->abort(); };
    QObject::connect(job, &service::SearchJob::finished, job,
                     [&run, number](const std::optional<QJsonDocument>& answer, const service::Failure& why) {
                         if (run.stopping)
                             return finish(run, number, stopped());
                         const SearchFound found = searchFound(answer, why);
                         if (found.failure.failed())
                             return finish(run, number, failure(found.failure));
                         const QList<answers::SearchSong>& songs = found.songs;
                         if (songs.isEmpty())
                             return finish(run, number, failure({service::Failure::Kind::NoSong}));
                         if (archived(run, number, songs.first().id)) {
                             run.running.erase(number);
                             reportOutcome(run, number, archivedEnding(songs.first().id));
                             return startWaiting(run);
                         }
                         startTrack(run, number, songs.first().id, songs.first().album);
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
    run.unnamed.insert(number);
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
            reportOutcome(run, number, endingOf(failure(wanted.failure)));
            continue;
        }
        if (!wanted.songId.isEmpty() && archived(run, number, wanted.songId)) {
            reportOutcome(run, number, archivedEnding(wanted.songId));
            continue;
        }
        reportStarted(run.report, number, wanted.label);
        if (wanted.songId.isEmpty())
            searchThenTrack(run, number);
        else
            startTrack(run, number, wanted.songId, wanted.album);
    }
    // A track that ended here without a name may be what a later name waited for.
    settleNames(run);
    if (started && run.onRoom)
        run.onRoom();
    checkDone(run);
}

void dropWaiting(TrackRun& run)
{
    for (const int number : run.waiting) {
        run.asked.erase(number);
        run.unnamed.erase(number);
    }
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
    // An abort ends its track from the event loop only, so the map stays as it is meanwhile.
    for (const auto& [number, abort] : run.running)
        abort();
    checkDone(run);
}

}  // namespace cli
