// SPDX-License-Identifier: MIT
#pragma once

// The tracks a front end wants, in input order, at most a number at once: one record a track,
// its one state, its running job, its name claim and, at the end, its outcome. The window
// runs one slot, songdl as many as --jobs. What a front end makes of the events (report
// lines, an archive) stays with it; the queue only orders the tracks.
//
// Two tracks whose files would have the same name never fetch both while both names are
// known, and which one keeps the name depends on the input order alone: a track's name is
// decided once every earlier track has its name (or has ended without one). The earliest
// takes the name; a later one waits until it ends, then is its duplicate when it was saved,
// or is tried when it failed. A track whose name waits only for earlier tracks still without
// one (a slow library, a back-off) fetches meanwhile into its unnamed file, and its file is
// named only once the decision comes: saved then, or discarded as the duplicate of an
// earlier track that took the name.
//
// Its signals reach a front end from the event loop only, in the order things happened: one
// that happens inside a call the front end made (a track that ends at once in startWaiting, the
// stopped tracks and done of stop) is held and delivered once that call has returned, and any
// that follows a held one waits behind it. The work itself is done in the call: what began
// there is no longer waiting when the call returns. A handler may call the queue again; the
// queue goes with deleteLater (from a handler too), never with delete inside its own signal.

#include "base/failure.h"
#include "client/headers.h"
#include "base/job.h"
#include "core/saved_names.h"
#include "core/track_job.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace service {

// One library a track may be had from: its song when known, or the track's query searched
// there (songId empty), or why it has none (a search that failed, found nothing).
struct TrackSource {
    QString key;
    QString songId;
    QString album;             // the search row's album, for the tags
    Failure failure;           // set: this library is passed over with this cause, without a request
    QStringList singers = {};  // the search row's singers, for a name template
};

// One track wanted.
struct TrackWanted {
    QString key;               // the library
    QString songId;            // empty: search query in key first and take the first song found
    QString query;             // what to search for when songId is empty
    QString album;             // the search row's album, for the tags
    QStringList singers = {};  // the search row's singers, for a name template; empty: the details' singer
    int row = -1;              // the search row, for a name template; -1: none
    QString label;             // how the front end names the track: a later duplicate's duplicateOf
    Failure failure;           // set: the track fails at once with this cause, without a request
    // Several: the libraries to try, in order, instead of key, songId and album. Those without
    // a song are searched for query in that order, the next ones ahead of need as the queue
    // has room; the first with a song is fetched as soon as every one before it has answered
    // without one, and when its details lack every wanted format the next one's song is tried.
    QList<TrackSource> sources{};
};

struct QueueSettings {
    Service service;
    std::shared_ptr<const TrackPolicy> policy;  // every track's, shared with its order; never null
    int maxRunning = 1;                         // tracks running at once: its slots
    // Asked once a song is known (from the order or the search), before any request for it:
    // true skips it (songdl's archive). None: every song is fetched.
    std::function<bool(const QString& key, const QString& songId)> skipSong;
};

// Where a track is. Waiting, then Searching (the search, when there is one, and the song's
// details), Naming (named; the name is being decided), Fetching (it has the name: the media
// address and the media), Tagging, and Ended; or Ended from any of them. A state of the
// queue's record, waiting and ended included, not the TrackStep an outcome or a retry names.
enum class TrackState { Waiting, Searching, Naming, Fetching, Tagging, Ended };

// How a track ended.
struct TrackEnd {
    TrackOutcome outcome;
    QString songId;            // the song, also one the search found; empty when none was
    QString duplicateOf;       // Duplicate: the label of the earlier track that saved the name
    bool replaced = false;     // Saved over something that stood at the name
    bool skippedSong = false;  // Skipped by skipSong (songdl: the archive lists it), without a request
    QString key;               // the library of songId: the one that served when there were several
    // A track of several sources that none served: each library tried and why it did not serve.
    QList<TrackSource> tried;
};

// A track and its name: none yet; Asked, the answer awaited; Ahead, fetching before the
// answer (NameDecision::Ahead); Held, the earliest of its name still running, which the
// others of that name wait for (Go); Refused, answered Skip or Duplicate.
enum class NameClaim { None, Asked, Ahead, Held, Refused };

// What a track's name waits for: nothing; the end of an earlier track of the same name; or an
// earlier track still without one, while this one fetches ahead.
enum class NameWait { None, SameName, Naming };

// One track of the queue, from add() until its ended event has been handled.
struct QueuedTrack {
    int number = -1;  // its place in the input, from 0
    TrackWanted wanted;
    TrackState state = TrackState::Waiting;
    QPointer<Job> job;  // the running SearchJob or TrackJob; null while none runs
    // Several sources: the libraries in order, the searches running for them (by index), and
    // the one tried now.
    QList<TrackSource> sources{};
    std::vector<QPointer<Job>> searches;
    int source = 0;
    QList<TrackSource> tried;
    QString path;      // once named
    QString fileName;  // its name under the folder, folders and all; once named
    QByteArray name;   // the file name as the file system gets it; empty until named
    NameClaim claim = NameClaim::None;
    // How long later tracks wait for its name while it has none. Tracks begin in input order,
    // so a later one asks only once this one has begun: Running, until a while after it began
    // (by the queue's clock); BackingOff, for good once one of its exchanges waits out a
    // back-off (retrying): not at all.
    struct NotBegun { };
    struct Running {
        qint64 sinceMs = 0;
    };
    struct BackingOff { };
    std::variant<NotBegun, Running, BackingOff> pace;
    NameWait waits = NameWait::None;  // as last told (nameWait)
    int waitsFor = -1;                // and for which earlier track
    TrackEnd end;                     // what it ended with, once Ended
};

class TrackQueue : public QObject {
    Q_OBJECT
public:
    explicit TrackQueue(QueueSettings settings, QObject* parent = nullptr);
    // Running jobs go with it, stopped without their end; their files are discarded.
    ~TrackQueue() override;

    // Queues one more track and gives its number; it starts with startWaiting, or once a
    // running track ends and leaves room.
    int add(TrackWanted wanted);
    // Starts as many waiting tracks as there are free slots.
    void startWaiting();
    // Forgets the tracks added and not started (input that ends at a line it cannot use);
    // gives their numbers.
    std::vector<int> dropWaiting();
    // No more tracks will be added; done follows once the last has ended.
    void endInput();
    // Aborts every running track and starts no more: each track not yet ended ends stopped
    // (its outcome Aborted), and done follows.
    void stop();

    const QueueSettings& settings() const { return settings_; }
    int waitingCount() const { return waiting_; }
    int runningCount() const { return running_; }
    bool inputEnded() const { return phase_ != QueuePhase::Open; }
    bool stopping() const { return phase_ == QueuePhase::Stopping; }
    bool isDone() const { return phase_ == QueuePhase::Done; }
    // The record of a track not ended yet; null otherwise. Its ended signal may come after the
    // record has gone: what a handler needs comes with the signal.
    const QueuedTrack* track(int number) const;

signals:
    // A waiting track has begun: a search or its song's details.
    void started(int number);
    // Named: its path as reports show it, and its name under the folder, folders and all.
    void named(int number, const QString& path, const QString& fileName);
    void progress(int number, qint64 received, qint64 total);
    void tagging(int number);
    // One of its exchanges (its search, too) failed and is tried again after a wait.
    void retrying(int number, const service::RetryNote& note);
    // What its name waits for has changed: the end of `earlier`, still running, whose name it
    // has (SameName); `earlier` to be named, while it fetches ahead (Naming); or nothing.
    void nameWait(int number, service::NameWait wait, int earlier);
    void ended(int number, const service::TrackEnd& end);
    // Waiting tracks have begun: room to add more.
    void room();
    // Once, when nothing runs and nothing more will start.
    void done();

private:
    struct FrontCall;
    // Emits a signal now, or holds it for deliver() when a front end's call is under way or
    // signals are held already.
    template <typename... Args, typename... Values>
    void tell(void (TrackQueue::*signal)(Args...), Values&&... values);
    void deliver();
    QueuedTrack& firstWaiting();
    void startMore();
    void begin(QueuedTrack& track);
    void markRunning(QueuedTrack& track);
    void searchFirst(QueuedTrack& track);
    void searchSource(QueuedTrack& track, int index);
    void searchAhead();
    void trySource(QueuedTrack& track);
    bool tryNextSource(QueuedTrack& track, const TrackOutcome& outcome);
    void fetch(QueuedTrack& track);
    NameDecision nameCheck(int number, const QString& path);
    NameDecision decideName(QueuedTrack& track);
    void noteWait(QueuedTrack& track, NameWait wait, int earlier);
    void noteRetry(int number, const RetryNote& note);
    void settleNames();
    void endTrack(int number, TrackEnd end);
    void checkDone();

    const QueueSettings settings_;
    std::map<int, QueuedTrack> tracks_;  // by number: every track not ended, in input order
    std::map<QByteArray, int> holders_;  // a name and the running track that holds it
    SavedNames saved_;                   // the names saved by this queue, and their tracks' labels
    QElapsedTimer clock_;
    QTimer settleLater_;                      // the names asked again once an earlier track has gone long without one
    std::deque<std::function<void()>> held_;  // signals not yet delivered, the earliest first
    int calls_ = 0;                           // a front end's calls under way (nested ones too)
    bool delivering_ = false;                 // deliver() is walking held_
    int added_ = 0;
    int waiting_ = 0;
    int running_ = 0;
    // Open: tracks may still be added; InputEnded: no more will be, the queue runs out;
    // Stopping: every running track aborted, no more start; Done: done has been emitted.
    enum class QueuePhase { Open, InputEnded, Stopping, Done };
    QueuePhase phase_ = QueuePhase::Open;
    // Tracks may begin, and running ones take their next step: neither stopped nor done.
    bool mayStart() const { return phase_ == QueuePhase::Open || phase_ == QueuePhase::InputEnded; }
};

}  // namespace service

Q_DECLARE_METATYPE(service::TrackEnd)
