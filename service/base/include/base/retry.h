// SPDX-License-Identifier: MIT
#pragma once

#include "base/failure.h"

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

// The next attempt, as a front end shows it.
struct RetryNote {
    int attempt = 0;    // the attempt about to be made: 2 for the first retry
    int of = 0;         // the attempts allowed in all
    Failure reason;     // why the last one failed
    int waitMs = 0;     // how long before the next attempt
    QString step;       // which exchange: "search", "details", "address" or "media"; set by the job
    QString library{};  // a search of one of a track's several libraries: that library's key
};

// A failure worth another attempt: a refused or reset connection, a time limit, and the
// statuses that say "later" (408, 429, 500, 502, 503, 504). Anything else would fail again.
bool isRetryable(const Failure& failure);

// A Retry-After value in ms from now: delta-seconds, or an HTTP date in the form HTTP
// writes today ("Sun, 06 Nov 1994 08:49:37 GMT"). A date in the past is 0.
// Nothing for an absent or unreadable value.
std::optional<qint64> parseRetryAfter(const QByteArray& value, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The attempts of one exchange: asked after each failed one whether to go again.
class RetryCount {
public:
    explicit RetryCount(RetryPolicy policy) : policy_(policy) { }

    // After an attempt that failed with failure (retryAfter: the answer's Retry-After, if
    // any): the wait before the next attempt, counted as made; or nothing, and failure is
    // then the final one: with the attempts made, or why the wait asked for is not taken.
    std::optional<RetryNote> next(Failure& failure, const QByteArray& retryAfter);

    int attempts() const { return attempts_; }

private:
    int backoffMs() const;

    RetryPolicy policy_;
    int attempts_ = 1;  // made so far, the running one included
};

}  // namespace service

Q_DECLARE_METATYPE(service::RetryNote)
