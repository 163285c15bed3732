// SPDX-License-Identifier: MIT
#include "core/track_queue.h"

#include "rules/answers.h"
#include "rules/rules.h"
#include "core/search_answer.h"
#include "core/track_file.h"

#include <QFileInfo>

namespace service {

namespace {

// Searches of later libraries run ahead of need across the whole queue: a large answer costs
// many times its size while it is read, so they are few; one spares most tracks of several
// libraries a round trip when their first library lacks the song.
constexpr int kSearchesAhead = 1;

// A later track fetches ahead of its name's answer only once an earlier track without a name
// waits out a back-off, or has gone this long without one: an earlier track a moment from
// its name is waited for, so that the later one fetches holding its name and keeps a part
// of its body should the run stop (a track fetching ahead keeps none).
constexpr qint64 kAheadAfterMs = 1000;

TrackEnd failedAtOnce(const Failure& why)
{
    TrackEnd end;
    end.outcome.failure = why;
    return end;
}

TrackEnd stopped()
{
    TrackEnd end;
    end.outcome.result = TrackResult::Aborted;
    return end;
}

TrackEnd skippedSong()
{
    TrackEnd end;
    end.outcome.result = TrackResult::Skipped;
    end.skippedSong = true;
    return end;
}

// The name as the file system gets it: names that differ only in what cannot be written are
// one file, and so, on Windows, are names that differ only in case. A name with folders is
// claimed whole ("singer/album/title.MP3").
QByteArray storedName(const QString& fileName)
{
    return rules::storedBytes(rules::sameFileKey(fileName));
}

// A name claim moves one way only: asked once, then answered, fetching ahead at most once
// before the final answer; a name held or refused stays so until the track ends.
bool claimMayMove(NameClaim from, NameClaim to)
{
    switch (from) {
    case NameClaim::None:
        return to == NameClaim::Asked;
    case NameClaim::Asked:
        return to == NameClaim::Ahead || to == NameClaim::Held || to == NameClaim::Refused;
    case NameClaim::Ahead:
        return to == NameClaim::Held || to == NameClaim::Refused;
    case NameClaim::Held:
    case NameClaim::Refused:
        break;
    }
    return false;
}

void moveClaim(QueuedTrack& track, NameClaim to)
{
    Q_ASSERT(claimMayMove(track.claim, to));
    track.claim = to;
}

}  // namespace

// Marks a front end's call under way: the signals of what happens in it are held.
struct TrackQueue::FrontCall {
    explicit FrontCall(TrackQueue& called) : queue(called) { ++queue.calls_; }
    ~FrontCall() { --queue.calls_; }
    FrontCall(const FrontCall&) = delete;
    FrontCall& operator=(const FrontCall&) = delete;
    TrackQueue& queue;
};

template <typename... Args, typename... Values>
void TrackQueue::tell(void (TrackQueue::*signal)(Args...), Values&&... values)
{
    if (calls_ == 0 && held_.empty() && !delivering_) {
        (this->*signal)(std::forward<Values>(values)...);
        return;
    }
    held_.push_back(
        [this, signal, ... held = std::decay_t<Values>(std::forward<Values>(values))] { (this->*signal)(held...); });
    // One delivery walks every held signal, those held meanwhile too.
    if (held_.size() == 1 && !delivering_)
        QMetaObject::invokeMethod(this, &TrackQueue::deliver, Qt::QueuedConnection);
}

// The held signals, in order. A handler may call the queue, which holds what that call says
// behind the rest; one that deletes the queue ends the walk.
void TrackQueue::deliver()
{
    const QPointer<TrackQueue> alive(this);
    delivering_ = true;
    while (!held_.empty()) {
        const std::function<void()> signal = std::move(held_.front());
        held_.pop_front();
        signal();
        if (!alive)
            return;
    }
    delivering_ = false;
}

TrackQueue::TrackQueue(QueueSettings settings, QObject* parent) : QObject(parent), settings_(std::move(settings))
{
    clock_.start();
    settleLater_.setSingleShot(true);
    connect(&settleLater_, &QTimer::timeout, this, &TrackQueue::settleNames);
}

// The running jobs are its children: they go with it, stopped without a finished.
TrackQueue::~TrackQueue() = default;

int TrackQueue::add(TrackWanted wanted)
{
    // One source is the plain track.
    if (wanted.sources.size() == 1) {
        const TrackSource only = wanted.sources.takeFirst();
        wanted.key = only.key;
        wanted.songId = only.songId;
        wanted.album = only.album;
        wanted.singers = only.singers;
        if (!wanted.failure.failed())
            wanted.failure = only.failure;
    }
    const int number = added_++;
    QueuedTrack& track = tracks_[number];
    track.number = number;
    track.wanted = std::move(wanted);
    ++waiting_;
    return number;
}

const QueuedTrack* TrackQueue::track(int number) const
{
    const auto found = tracks_.find(number);
    return found == tracks_.end() ? nullptr : &found->second;
}

// Called only while a track waits. The waiting tracks follow every started one: the first
// found is the earliest.
QueuedTrack& TrackQueue::firstWaiting()
{
    auto next = tracks_.begin();
    while (next->second.state != TrackState::Waiting)
        ++next;
    return next->second;
}

void TrackQueue::startWaiting()
{
    const FrontCall call(*this);
    startMore();
}

void TrackQueue::startMore()
{
    bool started = false;
    while (mayStart() && waiting_ > 0 && running_ < settings_.maxRunning) {
        --waiting_;
        started = true;
        begin(firstWaiting());
    }
    // A track that ended here without a name may be what a later name waited for.
    settleNames();
    searchAhead();
    if (started)
        tell(&TrackQueue::room);
    checkDone();
}

std::vector<int> TrackQueue::dropWaiting()
{
    std::vector<int> dropped;
    for (auto track = tracks_.begin(); track != tracks_.end();) {
        if (track->second.state == TrackState::Waiting) {
            dropped.push_back(track->first);
            track = tracks_.erase(track);
        } else {
            ++track;
        }
    }
    waiting_ = 0;
    return dropped;
}

void TrackQueue::endInput()
{
    const FrontCall call(*this);
    if (phase_ == QueuePhase::Open)
        phase_ = QueuePhase::InputEnded;
    startMore();
}

void TrackQueue::stop()
{
    const FrontCall call(*this);
    if (phase_ == QueuePhase::Done)
        return;
    phase_ = QueuePhase::Stopping;
    // An abort ends its job from the event loop only, so the records stay as they are meanwhile.
    for (auto& [number, track] : tracks_) {
        if (track.job)
            track.job->abort();
        for (const QPointer<Job>& search : track.searches) {
            if (search)
                search->abort();
        }
    }
    checkDone();
}

// A waiting track's first step: ended at once (a failure given with it, a song to skip), or
// running: its search, or its song's details.
void TrackQueue::begin(QueuedTrack& track)
{
    const TrackWanted& wanted = track.wanted;
    if (wanted.failure.failed())
        return endTrack(track.number, failedAtOnce(wanted.failure));
    if (wanted.sources.size() > 1) {
        markRunning(track);
        track.sources = wanted.sources;
        track.searches.assign(track.sources.size(), nullptr);
        return trySource(track);
    }
    if (!wanted.songId.isEmpty() && settings_.skipSong && settings_.skipSong(wanted.key, wanted.songId))
        return endTrack(track.number, skippedSong());
    markRunning(track);
    if (wanted.songId.isEmpty())
        searchFirst(track);
    else
        fetch(track);
}

// A waiting track takes a free slot: never after a stop, never more slots than there are.
void TrackQueue::markRunning(QueuedTrack& track)
{
    Q_ASSERT(mayStart());
    Q_ASSERT(track.state == TrackState::Waiting && std::holds_alternative<QueuedTrack::NotBegun>(track.pace));
    track.state = TrackState::Searching;
    track.pace = QueuedTrack::Running{clock_.elapsed()};
    ++running_;
    Q_ASSERT(running_ <= settings_.maxRunning);
    tell(&TrackQueue::started, track.number);
}

// The first song the search finds, then its track.
void TrackQueue::searchFirst(QueuedTrack& track)
{
    Q_ASSERT(mayStart());
    const int number = track.number;
    auto* job = new SearchJob(settings_.service, track.wanted.key, track.wanted.query, this);
    track.job = job;
    connect(job, &SearchJob::retrying, this, [this, number](const RetryNote& note) { noteRetry(number, note); });
    connect(job, &SearchJob::finished, this,
            [this, number, job](const std::optional<QJsonDocument>& answer, const Failure& why) {
                QueuedTrack& searched = tracks_.at(number);
                Q_ASSERT(searched.job == job
                         && searched.state != TrackState::Ended);  // its job ends once, the track with it
                searched.job = nullptr;
                if (stopping())
                    return endTrack(number, stopped());
                const SearchFound found = searchFound(answer, why);
                if (found.failure.failed())
                    return endTrack(number, failedAtOnce(found.failure));
                if (found.songs.isEmpty())
                    return endTrack(number, failedAtOnce({Failure::Kind::NoSong}));
                searched.wanted.songId = found.songs.first().id;
                searched.wanted.album = found.songs.first().album;
                searched.wanted.singers = found.songs.first().singers;
                // A song this queue saves is not asked about: a second track of it has the same name,
                // and is its duplicate.
                if (settings_.skipSong && settings_.skipSong(searched.wanted.key, searched.wanted.songId))
                    return endTrack(number, skippedSong());
                fetch(searched);
            });
    job->start();
}

// One source's search, for the track's query. Its answer is read into the source at once,
// and the track goes on when it is the current one.
void TrackQueue::searchSource(QueuedTrack& track, int index)
{
    Q_ASSERT(mayStart());
    const int number = track.number;
    const TrackSource& source = track.sources.at(index);
    auto* job = new SearchJob(settings_.service, source.key, track.wanted.query, this);
    track.searches[index] = job;
    connect(job, &SearchJob::retrying, this, [this, number, key = source.key](RetryNote note) {
        note.library = key;
        noteRetry(number, note);
    });
    connect(job, &SearchJob::finished, this,
            [this, number, index, job](const std::optional<QJsonDocument>& answer, const Failure& why) {
                // A search still running when its track ended is aborted, and ends here.
                const auto found = tracks_.find(number);
                if (found == tracks_.end() || found->second.searches.at(index) != job)
                    return searchAhead();
                QueuedTrack& searched = found->second;
                searched.searches[index] = nullptr;
                const SearchFound result = searchFound(answer, why);
                TrackSource& answered = searched.sources[index];
                if (result.failure.failed()) {
                    answered.failure = result.failure;
                } else if (result.songs.isEmpty()) {
                    answered.failure = {Failure::Kind::NoSong};
                } else {
                    answered.songId = result.songs.first().id;
                    answered.album = result.songs.first().album;
                    answered.singers = result.songs.first().singers;
                }
                if (index == searched.source && !searched.job)
                    trySource(searched);  // which may end the track
                searchAhead();
            });
    job->start();
}

// Searches ahead of need: of the earliest tracks still searching, each next library after the
// one tried now, up to kSearchesAhead across the queue. Besides them runs each track's own
// search, at most one a running track as with one library: several libraries cost about
// one library's memory.
void TrackQueue::searchAhead()
{
    if (stopping())
        return;
    int ahead = 0;
    for (const auto& [number, track] : tracks_) {
        for (size_t i = 0; i < track.searches.size(); ++i)
            ahead += track.searches[i] && int(i) != track.source ? 1 : 0;
    }
    for (auto& [number, track] : tracks_) {
        if (track.job)
            continue;  // fetching its song: the next library is searched only if that fails
        for (int i = track.source + 1; i < int(track.searches.size()) && ahead < kSearchesAhead; ++i) {
            const TrackSource& source = track.sources.at(i);
            if (track.searches[i] || !source.songId.isEmpty() || source.failure.failed())
                continue;
            searchSource(track, i);
            ++ahead;
            break;
        }
    }
}

// The current source's song fetched, once its search has answered (searched now when it has
// not been); a source without one is passed over. The later sources are not waited for: the
// first in order that has the song serves. None left: the track fails with the last cause,
// naming every library tried.
void TrackQueue::trySource(QueuedTrack& track)
{
    const int number = track.number;
    if (stopping())
        return endTrack(number, stopped());
    while (track.source < track.sources.size()) {
        if (track.searches.at(track.source))
            return;  // its answer is awaited
        const TrackSource& source = track.sources.at(track.source);
        if (source.failure.failed()) {
            track.tried.append(source);
            ++track.source;
            continue;
        }
        if (source.songId.isEmpty())
            return searchSource(track, track.source);
        track.wanted.key = source.key;
        track.wanted.songId = source.songId;
        track.wanted.album = source.album;
        track.wanted.singers = source.singers;
        if (settings_.skipSong && settings_.skipSong(source.key, source.songId))
            return endTrack(number, skippedSong());
        return fetch(track);
    }
    TrackEnd end = failedAtOnce(track.tried.isEmpty() ? Failure{Failure::Kind::NoSong} : track.tried.last().failure);
    end.tried = track.tried;
    endTrack(number, std::move(end));
}

// A source whose details lack every wanted format: the next one is tried. True when it is.
bool TrackQueue::tryNextSource(QueuedTrack& track, const TrackOutcome& outcome)
{
    if (outcome.result != TrackResult::Failed)
        return false;
    track.tried.append({track.wanted.key, track.wanted.songId, track.wanted.album, outcome.failure});
    const bool passOver = outcome.step == TrackStep::Pick && outcome.failure.kind == Failure::Kind::FormatMissing
        && track.source + 1 < track.sources.size();
    if (!passOver)
        return false;
    ++track.source;
    trySource(track);
    return true;
}

void TrackQueue::fetch(QueuedTrack& track)
{
    Q_ASSERT(mayStart());
    const int number = track.number;
    const TrackOrder order{.policy = settings_.policy,
                           .key = track.wanted.key,
                           .songId = track.wanted.songId,
                           .album = track.wanted.album,
                           .singers = track.wanted.singers,
                           .query = track.wanted.query,
                           .row = track.wanted.row};
    auto* job = new TrackJob(
        settings_.service, order, [this, number](const QString& path) { return nameCheck(number, path); }, this);
    track.job = job;
    connect(job, &TrackJob::named, this,
            [this, number, job](const QString& path) { tell(&TrackQueue::named, number, path, job->fileName()); });
    connect(job, &TrackJob::progress, this,
            [this, number](qint64 received, qint64 total) { tell(&TrackQueue::progress, number, received, total); });
    connect(job, &TrackJob::retrying, this, [this, number](const RetryNote& note) { noteRetry(number, note); });
    connect(job, &TrackJob::tagging, this, [this, number] {
        tracks_.at(number).state = TrackState::Tagging;
        tell(&TrackQueue::tagging, number);
    });
    connect(job, &TrackJob::finished, this, [this, number, job](const TrackOutcome& outcome) {
        QueuedTrack& ended = tracks_.at(number);
        Q_ASSERT(ended.job == job && ended.state != TrackState::Ended);  // its job ends once, the track with it
        ended.job = nullptr;
        if (ended.sources.size() > 1 && !stopping() && tryNextSource(ended, outcome))
            return;
        TrackEnd end = ended.end;  // what the name decision left there
        end.outcome = outcome;
        if (outcome.result == TrackResult::Failed)
            end.tried = ended.tried;
        endTrack(number, std::move(end));
    });
    job->start();
}

// A track that waits out a back-off may hold later ones up for long: they fetch ahead of it now.
void TrackQueue::noteRetry(int number, const RetryNote& note)
{
    const auto found = tracks_.find(number);
    if (found != tracks_.end() && !std::holds_alternative<QueuedTrack::BackingOff>(found->second.pace)) {
        // A retry comes from a job: its track has begun.
        Q_ASSERT(std::holds_alternative<QueuedTrack::Running>(found->second.pace));
        found->second.pace = QueuedTrack::BackingOff{};
        settleNames();
    }
    tell(&TrackQueue::retrying, number, note);
}

NameDecision TrackQueue::nameCheck(int number, const QString& path)
{
    QueuedTrack& track = tracks_.at(number);
    track.path = path;
    // The job asking is this track's: its name under the folder is known by now.
    const auto* job = qobject_cast<const TrackJob*>(track.job.data());
    track.fileName = job ? job->fileName() : QFileInfo(path).fileName();
    track.name = storedName(track.fileName);
    track.state = TrackState::Naming;
    moveClaim(track, NameClaim::Asked);
    // This track's own answer comes through TrackJob::decide as well, from the walk: from the
    // event loop, once the job's step is over.
    settleNames();
    return NameDecision::Wait;
}

// The answer to a track's name check, once it can be given. Wait while an earlier track
// running has this name, or is the same song (whose name is the same, known yet or not), or
// has no name yet but has not waited out a back-off nor gone kAheadAfterMs without one.
// Ahead while an earlier track has no name yet otherwise: the transfer need not wait for a name that
// most likely goes to this track, only its naming does; but Wait when the name is one this
// run saved or a file to be left there, which whatever the earlier names are leaves nothing
// to fetch. Then Duplicate, Skip or Go.
NameDecision TrackQueue::decideName(QueuedTrack& track)
{
    int unnamed = -1;  // the earliest earlier track without a name
    for (const auto& [number, earlier] : tracks_) {
        if (number >= track.number)
            break;
        if (earlier.state == TrackState::Ended)
            continue;
        const TrackWanted& before = earlier.wanted;
        const bool sameSong = before.key == track.wanted.key
            && (before.songId.isEmpty() ? !before.query.isEmpty() && before.query == track.wanted.query
                                        : before.songId == track.wanted.songId);
        if (earlier.name.isEmpty() ? sameSong : earlier.name == track.name) {
            noteWait(track, NameWait::SameName, number);
            return NameDecision::Wait;
        }
        if (earlier.name.isEmpty() && unnamed < 0) {
            // Most likely named in a moment: waited for, and asked again once it has taken long.
            Q_ASSERT(!std::holds_alternative<QueuedTrack::NotBegun>(earlier.pace));
            const auto* running = std::get_if<QueuedTrack::Running>(&earlier.pace);
            const qint64 dueMs = running ? running->sinceMs + kAheadAfterMs : 0;
            if (running && clock_.elapsed() < dueMs) {
                const int inMs = int(dueMs - clock_.elapsed()) + 1;
                if (!settleLater_.isActive() || settleLater_.remainingTime() > inMs)
                    settleLater_.start(inMs);
                return NameDecision::Wait;
            }
            unnamed = number;
        }
    }
    // Asked of the file system only where the answer turns on it: a track fetching ahead is
    // asked again at every walk.
    const TrackPolicy& policy = *settings_.policy;
    const auto stands = [&policy, &track] { return policy.openFolder && policy.openFolder->has(track.fileName); };
    if (unnamed >= 0) {
        if (saved_.has(track.name) || (policy.skipExisting && stands()))
            return NameDecision::Wait;
        noteWait(track, NameWait::Naming, unnamed);
        return NameDecision::Ahead;
    }
    noteWait(track, NameWait::None, -1);
    if (holders_.contains(track.name))
        return NameDecision::Wait;
    if (const auto label = saved_.find(track.name)) {
        track.end.duplicateOf = *label;
        return NameDecision::Duplicate;
    }
    const bool there = stands();
    if (policy.skipExisting && there)
        return NameDecision::Skip;
    const bool taken = holders_.emplace(track.name, track.number).second;
    Q_ASSERT(taken);  // a held name has one holder: the others of that name wait above
    track.end.replaced = there;
    return NameDecision::Go;
}

void TrackQueue::noteWait(QueuedTrack& track, NameWait wait, int earlier)
{
    if (track.waits == wait && track.waitsFor == earlier)
        return;
    track.waits = wait;
    track.waitsFor = earlier;
    tell(&TrackQueue::nameWait, track.number, wait, earlier);
}

// Answers every name check that can be answered now, the earliest track first. An answer
// reaches its job from the event loop, so no track ends during the walk; a name taken here
// only makes later tracks wait, and one told to fetch ahead takes none, so one walk answers
// all that can be. A track fetching ahead is still owed its final answer, and stays in the
// walk until it has one.
void TrackQueue::settleNames()
{
    if (stopping())
        return;
    for (auto& [number, track] : tracks_) {
        if (track.claim != NameClaim::Asked && track.claim != NameClaim::Ahead)
            continue;
        const NameDecision decision = decideName(track);
        if (decision == NameDecision::Wait || (decision == NameDecision::Ahead && track.claim == NameClaim::Ahead))
            continue;
        switch (decision) {
        case NameDecision::Ahead:
            moveClaim(track, NameClaim::Ahead);  // still Naming: its name is being decided
            break;
        case NameDecision::Go:
            moveClaim(track, NameClaim::Held);
            if (track.state == TrackState::Naming)
                track.state = TrackState::Fetching;
            break;
        default:
            moveClaim(track, NameClaim::Refused);
            break;
        }
        Q_ASSERT(track.claim != NameClaim::Held || holders_.at(track.name) == number);
        if (auto* job = qobject_cast<TrackJob*>(track.job.data()))
            job->decide(decision);
    }
}

// The track has ended: reported, then its name settled (saved, later tracks of that name are
// its duplicates; otherwise the name is free again), then forgotten; more may start.
void TrackQueue::endTrack(int number, TrackEnd end)
{
    QueuedTrack& track = tracks_.at(number);
    Q_ASSERT(track.state != TrackState::Ended);  // a track ends once
    const bool wasRunning = track.state != TrackState::Waiting;
    if (wasRunning)
        --running_;
    Q_ASSERT(running_ >= 0);
    track.state = TrackState::Ended;
    end.songId = track.wanted.songId;
    end.key = track.wanted.key;
    track.end = end;
    tell(&TrackQueue::ended, number, end);
    if (track.claim == NameClaim::Held) {
        // A track that would be saved takes its name as a saved one does: a later track of that
        // name is its duplicate in a dry run too.
        if (end.outcome.result == TrackResult::Saved || end.outcome.result == TrackResult::WouldSave)
            saved_.add(track.name, track.wanted.label);
        Q_ASSERT(holders_.at(track.name) == number);
        holders_.erase(track.name);
    }
    for (const QPointer<Job>& search : track.searches) {
        if (search)
            search->abort();
    }
    tracks_.erase(number);
    if (wasRunning)
        startMore();
}

void TrackQueue::checkDone()
{
    const bool ending = phase_ == QueuePhase::Stopping || (phase_ == QueuePhase::InputEnded && waiting_ == 0);
    if (!ending || running_ > 0)
        return;
    // Marked first: the tracks ended below start nothing, and done is told once.
    phase_ = QueuePhase::Done;
    // Every track added and never started ends too: stopped.
    while (waiting_ > 0) {
        --waiting_;
        endTrack(firstWaiting().number, stopped());
    }
    tell(&TrackQueue::done);
}

}  // namespace service
