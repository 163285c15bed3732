// SPDX-License-Identifier: MIT
#pragma once

#include "base/failure.h"
#include "base/job.h"
#include "base/network.h"
#include "base/rate_limit.h"
#include "base/retry.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace service {

class BodySink;

// GET of a media address with none of the service's headers, the body written into a sink
// (the track file, or the tags on their way into it) as it arrives. http and https only, no redirect down from https to http. A body is saved
// only when it is provably the whole of one version of the file:
// - a request without Range takes only a 200, whose body is not encoded (no Content-Encoding
//   but identity); an empty body, a failed write or any other answer fails the fetch;
// - a transfer that breaks after some of the body arrived (closed, reset, or the no-data
//   limit) is asked again for the rest with "Range: bytes=N-" and If-Range (the first
//   answer's strong validator: its ETag unless weak, else its Last-Modified when at least a
//   second before its Date), after a short growing pause, each said by retrying() as a
//   reconnect. A 206 goes on in the same file only when its Content-Range starts at N, names
//   the total the first answer declared (when it declared one) and it carries that validator
//   unchanged; a 206 of another version starts the body over with a plain request, and a 200
//   starts it over as it comes. A body without a strong validator cannot be continued: it is
//   asked for whole again;
// - a body sent without length or chunks is whole only when the same kind of request for
//   what follows it is answered 416 naming its size ("bytes */N"): Qt reports a reset like an
//   orderly close. A 416 for a body whose length was declared fails the fetch.
// At most kMaxMediaRequests requests in all, for each attempt: a failure worth another attempt
// (retry.h) starts one more, up to the retry policy, after its wait; it goes on from the bytes
// we have, as above.
// A job (job.h): finished exactly once after start(), from the event loop; abort() stops it
// at once, also during a pause or wait, and finished(Aborted) follows.
class MediaFetch : public JobWith<Failure> {
    Q_OBJECT
public:
    static constexpr int kMaxMediaRequests = 4;

    // The header that ties a part to the body it continues, and its value.
    struct Validator {
        QByteArray header;  // "ETag" or "Last-Modified"; empty: none
        QByteArray value;

        bool exists() const { return !header.isEmpty(); }
    };

    MediaFetch(QUrl address, int noDataLimitMs, BodySink& body, QObject* parent = nullptr);

    ~MediaFetch() override;

    // Before start(): how often a failed transfer is tried again (none unless set).
    void setRetryPolicy(const RetryPolicy& policy) { attempts_ = RetryCount(policy); }
    // Before start(): the rate the body is read at, shared with other fetches (none: as fast as it comes).
    void setRateLimit(std::shared_ptr<RateLimit> limit) { paced_.setLimit(std::move(limit)); }
    // Before start(): the sink already holds the first bytes of the version that validator
    // names, of total bytes in all (a part kept from an earlier run). The first request asks
    // for the rest, as after a break; an answer that does not go on from those bytes (a 200,
    // another version, another total, a 416) starts the body over instead of failing it.
    void continueFrom(const Validator& validator, qint64 total);
    // The version being fetched as its first answer named it: its strong validator (none
    // while unknown or when it has none) and the whole body's size (-1 while unknown).
    const Validator& validator() const { return validator_; }
    qint64 total() const { return total_; }

signals:
    void progress(qint64 received, qint64 total);
    // A 200 started the body: validator() and total() name its version now.
    void versionNamed();
    // An attempt failed and the next follows after note.waitMs; or, with note.reconnect, the
    // body broke off and this attempt asks for it again.
    void retrying(const service::RetryNote& note);
    // Exactly once after start(); None when the whole body is in the file, else why not.
    void finished(const service::Failure& failure);

protected:
    void doStart() override;
    void doAbort() override;
    void emitResult() override;

private:
    // Where the fetch is with the current reply, in the order it goes, and between replies.
    enum class Phase {
        Waiting,    // for its status line, which is judged once
        Writing,    // its body goes into the file
        Confirmed,  // a 416 said nothing follows the bytes we have
        StartOver,  // it answered another version, or the body cannot be continued: the next
                    // request, after the pause, asks for the whole body
        Silent,     // it was stopped at the no-data limit: the transfer broke
        Refused,    // it was stopped, and refusal_ says why that ends the fetch
        Declined,   // it answered an error status: Qt ends it with that error, its body is dropped
        Resuming,   // between replies: the next request, after the pause, asks for the rest
    };

    void request();
    void acceptAnswer();
    void acceptWhole();
    void acceptRest();
    void startOver();
    bool sameVersion() const;
    bool mayHaveBeenCut() const;
    void stop(const Failure& reason, const char* detail = nullptr);
    void take();
    void ended();
    void readHeldBack();
    void askAgain(const Failure& reason, int pauseMs);
    void reconnect(const Failure& reason);
    // The attempt has ended (an empty failure: the body is whole): another one follows when the
    // retry rules allow, else the fetch ends with it.
    void attemptEnded(const Failure& failure);
    void retryLater(const RetryNote& note);

    const QUrl address_;
    const int noDataLimitMs_;
    BodySink& body_;
    ReplyPtr reply_;
    QTimer pause_;
    int requests_ = 0;  // of this attempt
    qint64 asked_ = 0;  // the first byte this request's Range asks for; 0 for a plain request
    Phase phase_ = Phase::Waiting;
    Failure refusal_;     // why this reply was refused or declined
    qint64 dropped_ = 0;  // bytes of a declined answer's body read and dropped
    // The version being fetched, as the 200 that started the body named it.
    Validator validator_;
    qint64 declared_ = -1;     // its Content-Length; -1 when it declared none
    qint64 total_ = -1;        // the whole body's size, once known
    QElapsedTimer timer_;      // this request's, for the log
    qint64 requestBytes_ = 0;  // body bytes this request brought, for the log

    // The attempts, as the retry policy allows them.
    RetryCount attempts_{RetryPolicy{}};
    QByteArray retryAfter_;  // the last answer's Retry-After

    // The body read no faster than the rate limit: the reply's end waits for what it held back.
    PacedReads paced_{this, [this] { readHeldBack(); }};
    bool draining_ = false;  // the reply has ended; its last bytes wait for the rate limit
    // The body goes on from a kept part and no answer has taken it up yet: an answer that
    // cannot continue it starts it over.
    bool continued_ = false;
};

}  // namespace service
