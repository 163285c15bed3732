// SPDX-License-Identifier: MIT
#pragma once

#include "base/failure.h"
#include "base/track_step.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// When an exchange that failed is tried again, and after how long: shared by the service's
// exchanges (ServiceCall) and the media transfer (MediaFetch), so both keep one rule.
namespace service {

struct RetryPolicy {
    int retries = 0;  // tries after the first attempt; 0: one attempt only (the window's)
    // The first wait of the back-off; each further one doubles it, up to kMaxBackoffMs.
    int firstWaitMs = 1'000;
};

// The longest back-off between two attempts.
inline constexpr int kMaxBackoffMs = 30'000;
// The longest Retry-After honoured; a longer one ends the exchange at once.
inline constexpr int kMaxRetryAfterMs = 120'000;

// A media transfer broken mid-way and asked again within the same attempt.
struct Reconnect {
    int request = 0;      // the request about to be made: 2 for the first reconnect
    int of = 0;           // the requests one attempt may make
    qint64 fromByte = 0;  // where the body goes on from; 0 when it is asked for whole again
};

// The next attempt, as a front end shows it.
struct RetryNote {
    int attempt = 0;    // the attempt about to be made: 2 for the first retry (a reconnect: the running one)
    int of = 0;         // the attempts allowed in all
    Failure reason;     // why the last one failed
    int waitMs = 0;     // how long before the next attempt
    TrackStep step{};   // which exchange: Search, Details, Address or Media; set by the job
    QString library{};  // a search of one of a track's several libraries: that library's key
    std::optional<Reconnect> reconnect{};  // set when the same attempt asks again for the body
};

// A failure worth another attempt: a refused or reset connection, a time limit, and the
// statuses that say "later" (408, 429, 500, 502, 503, 504). Anything else would fail again.
bool isRetryable(const Failure& failure);

// A Retry-After value in ms from now: delta-seconds, or an HTTP date in the form HTTP
// writes today ("Sun, 06 Nov 1994 08:49:37 GMT"). A date in the past is 0; a number of
// seconds too large to hold is longer than any wait honoured. Nothing for an absent or
// unreadable value.
std::optional<qint64> parseRetryAfter(const QByteArray& value, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The attempts of one exchange: asked after each failed one whether to go again.
class RetryCount {
public:
    explicit RetryCount(RetryPolicy policy) : policy_(policy) { }

    // After an attempt that failed with failure (retryAfter: the answer's Retry-After, if
    // any): the wait before the next attempt, counted as made; or nothing, and failure is
    // then the final one: with the attempts made, or why the wait asked for is not taken.
    // The wait is the back-off, or the Retry-After when that is longer: never shorter than
    // the answer asked.
    std::optional<RetryNote> next(Failure& failure, const QByteArray& retryAfter);

    int attempts() const { return attempts_; }
    int allowed() const { return policy_.retries + 1; }

private:
    int backoffMs() const;

    RetryPolicy policy_;
    int attempts_ = 1;  // made so far, the running one included
};

}  // namespace service

Q_DECLARE_METATYPE(service::RetryNote)
