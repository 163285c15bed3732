// SPDX-License-Identifier: MIT
#pragma once

// The shared download core: the request sequence of one track (song details, the format's
// media path, the media address, the media streamed into an atomic save, its tags laid on
// the way) and an asynchronous search, for both front ends. Replies and signals run on the
// calling thread's event loop; the last steps of the tags run on a thread of the job's own,
// which reports back through the event loop. Neither front end starts a TrackJob itself: each
// hands its tracks to the track queue (track_queue.h), which runs them, the window's one at a
// time (a queue of one slot, its handler going on from the queue's end), the terminal
// program's many at once.
//
// Both are jobs (job.h): finished exactly once after start(), also after abort(), always from
// the event loop, never inside a call made to the job; then the job deletes itself. A job's
// exchanges are jobs too, its children: each goes once it has finished, and a job that goes
// takes the running one along.
//
// Interface first: the implementation follows in track_job.cpp.

#include "base/failure.h"
#include "client/headers.h"
#include "base/job.h"
#include "base/retry.h"
#include "core/track_policy.h"

#include <QJsonDocument>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace service {

// What to fetch, under the run's policy: the fields of this track alone.
struct TrackOrder {
    std::shared_ptr<const TrackPolicy> policy;  // shared by every track of the run; never null
    QString key;                                // library key of the search the song came from ("qq", "kw", ...)
    QString songId;                             // the song's songmid, sent as the form field mid
    QString album = {};                         // the album the search row names, for the tags; may be empty
    // For a name template (TrackPolicy::nameTemplate):
    QStringList singers = {};  // every singer the search row names; empty: the details' singer
    QString query = {};        // the query typed, for {query}
    int row = -1;              // the search row, for {row}; -1: none
};

enum class TrackResult {
    Saved,
    Skipped,    // the name check said Skip (a track of that name is there already)
    Duplicate,  // the name check said Duplicate (another track of this run has that name)
    Failed,
    Aborted,    // abort() was called; nothing was left behind
    WouldSave,  // AfterName::Stop: the name check said Go; nothing was fetched or written
};

// How a track ended. Its step (base/track_step.h) is where it stopped; the job's own steps
// while it runs are another thing: where it is now (naming, tagging, whole and awaiting its
// name), which decides what comes next and is told as a TrackStep once it stops.
struct TrackOutcome {
    TrackResult result = TrackResult::Failed;
    TrackStep step = TrackStep::Details;  // where it stopped, for Failed and Aborted
    Failure failure;                      // why, for Failed (Aborted for Aborted); describe() says it
    QString saveName;                     // song "__" singer, once the details were read
    QString title;                        // the details' song, once read (also when the format was missing)
    QString singer;                       // the details' singer, once read (also when the format was missing)
    QString formatLabel;                  // the format taken, once the details were read
    QString path;                         // the track file's path, once the name was made
    QString fileName;                     // its name under the folder ("singer/album/title.MP3"), once made
    qint64 bytes = 0;                     // size of the saved track
    bool tagged = false;                  // the saved track carries the tags
    QString tagReason;                    // why a track saved with tags asked for has none (English)
    int durationSeconds = -1;             // a saved track's playing time when asked for; -1: unknown
};

// Asked once the file's path is known and before the media address is requested. Wait: the
// asker cannot tell yet and calls TrackJob::decide, then or later (also from inside the check).
// Ahead: the asker cannot tell yet, but the track may fetch meanwhile into its unnamed file
// (keeping no part): a track whose name hangs on a slower one is not idle. Its file is named
// only on the final answer, Go; Skip or Duplicate discard it, so a name that goes to an
// earlier track never holds this one's song, not even for a moment.
enum class NameDecision { Go, Skip, Duplicate, Wait, Ahead };
using NameCheck = std::function<NameDecision(const QString& path)>;

// One track, start to end. abort() stops it at once: the running exchange is aborted, a
// started temporary file is discarded, an earlier track of the same name stays as it was;
// finished(Aborted) follows from the event loop. With PartialUse::Continue, the raw body
// received by then is kept beside the track for the next run, as it is when the media
// transfer fails after bytes arrived; it is removed once the track is saved or fails at
// another step.
class TrackJob : public JobWith<TrackOutcome> {
    Q_OBJECT
public:
    TrackJob(const Service& service, TrackOrder order, NameCheck check = {}, QObject* parent = nullptr);
    ~TrackJob() override;

    // The answer to a name check that said Wait (or Ahead, and then Go, Skip or Duplicate).
    // It takes effect from the event loop, so the job goes on (or ends) only once the caller
    // has returned; Wait, an answer to a job that is not waiting for one, and one after the
    // final one are ignored.
    void decide(service::NameDecision decision);
    // The track file's name under its folder, its folders joined by "/", once named.
    QString fileName() const;

signals:
    void named(const QString& path);
    // Media bytes of this track so far, and the whole size (-1 while unknown). A transfer
    // resumed after a break goes on counting from where it broke.
    void progress(qint64 received, qint64 total);
    // The body is whole and the tags are being laid (only when they were asked for).
    void tagging();
    // An exchange failed and is tried again (note.step names it: Details, Address or Media).
    void retrying(const service::RetryNote& note);
    void finished(const service::TrackOutcome& outcome);

protected:
    void doStart() override;
    void doAbort() override;
    void emitResult() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// One search request; finished carries the answer parsed as JSON, or nothing and why: a
// failed exchange, a body that is not JSON (or, when its status was not a success, that
// status), or Aborted. A JSON answer whose HTTP status was not a success, or that carries
// the service's error instead of its song_list, comes with that failure (the service's
// words in its message): the window reads such a body as any other, the terminal program
// takes it for an error when it lists no songs.
struct SearchAnswer {
    std::optional<QJsonDocument> answer;
    Failure failure;
};

class SearchJob : public JobWith<SearchAnswer> {
    Q_OBJECT
public:
    SearchJob(const Service& service, QString key, QString query, QObject* parent = nullptr);
    ~SearchJob() override;

signals:
    // The search failed and is tried again (note.step is Search).
    void retrying(const service::RetryNote& note);
    void finished(const std::optional<QJsonDocument>& answer, const service::Failure& failure);

protected:
    void doStart() override;
    void doAbort() override;  // finished(nothing, Aborted) follows from the event loop
    void emitResult() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace service

Q_DECLARE_METATYPE(service::TrackOutcome)
