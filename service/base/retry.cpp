// SPDX-License-Identifier: MIT
#include "base/retry.h"

#include "base/http_date.h"

#include <QRandomGenerator>

#include <algorithm>

namespace service {

namespace {

// Longer than any wait honoured, and far from overflowing once made milliseconds.
constexpr qint64 kLongestSeconds = 1'000'000'000;

// delta-seconds: one or more ASCII digits and nothing else.
bool isDeltaSeconds(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The seconds a Retry-After asks for, as a failure names them: the digits as sent (also a
// number past what 64 bits hold), or the seconds to the date it names.
QString askedSeconds(const QByteArray& value, qint64 ms)
{
    const QByteArray text = value.trimmed();
    if (!isDeltaSeconds(text))
        return QString::number((ms + 999) / 1000);
    qsizetype zeros = 0;
    while (zeros + 1 < text.size() && text.at(zeros) == '0')
        ++zeros;
    return QString::fromLatin1(text.mid(zeros));
}

}  // namespace

bool isRetryable(const Failure& failure)
{
    using Kind = Failure::Kind;
    switch (failure.kind) {
    case Kind::ConnectionRefused:
    case Kind::ConnectionClosed:
    case Kind::NoData:
    case Kind::HeadersLate:
    case Kind::TotalTimeLimit:
        return true;
    case Kind::HttpStatus:
    case Kind::ProxyStatus:
        switch (failure.number) {
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

std::optional<qint64> parseRetryAfter(const QByteArray& value, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    if (isDeltaSeconds(text)) {
        // A number too large for 64 bits still asks for a wait: longer than any honoured.
        bool fits = false;
        const qint64 seconds = text.toLongLong(&fits);
        return (fits ? std::min(seconds, kLongestSeconds) : kLongestSeconds) * 1000;
    }
    const QDateTime when = httpDate(text);
    if (!when.isValid())
        return std::nullopt;
    return std::max<qint64>(0, now.msecsTo(when));
}

int RetryCount::backoffMs() const
{
    // 1, 2, 4 ... times the first wait, each within a quarter either way, so that many
    // clients told "later" at once do not all come back at once.
    const int doublings = std::min(attempts_ - 1, 20);
    const qint64 plain = std::min<qint64>(qint64(policy_.firstWaitMs) << doublings, kMaxBackoffMs);
    const double jitter = 0.75 + 0.5 * QRandomGenerator::global()->generateDouble();
    return int(std::min<qint64>(qint64(double(plain) * jitter), kMaxBackoffMs));
}

std::optional<RetryNote> RetryCount::next(Failure& failure, const QByteArray& retryAfter)
{
    if (!failure.failed())
        return std::nullopt;
    if (!isRetryable(failure) || attempts_ > policy_.retries) {
        if (attempts_ > 1)
            failure.attempts = attempts_;
        return std::nullopt;
    }
    const std::optional<qint64> asked = parseRetryAfter(retryAfter);
    if (asked && *asked > kMaxRetryAfterMs) {
        // Said of the answer that asked: its status, the media host that sent it (a status
        // failure names only that host), the service's words in it.
        const bool status = failure.kind == Failure::Kind::HttpStatus;
        Failure tooLong{Failure::Kind::WaitTooLong, status ? failure.number : 0, status ? failure.where : QString(),
                        askedSeconds(retryAfter, *asked)};
        tooLong.message = failure.message;
        tooLong.attempts = attempts_;
        failure = tooLong;
        return std::nullopt;
    }
    // The answer's wait is a floor: a longer back-off is kept, a shorter one is not.
    const int backoff = backoffMs();
    RetryNote note{.attempt = attempts_ + 1,
                   .of = policy_.retries + 1,
                   .reason = failure,
                   .waitMs = asked ? std::max(int(*asked), backoff) : backoff,
                   .step = {}};
    ++attempts_;
    return note;
}

}  // namespace service
