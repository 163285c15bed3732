// SPDX-License-Identifier: MIT
#include "base/retry.h"

#include <QLocale>
#include <QTimeZone>
#include <QRandomGenerator>

#include <algorithm>

namespace service {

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
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? std::nullopt : std::optional<qint64>(std::min<qint64>(seconds, 1'000'000'000) * 1000);
    // "Sun, 06 Nov 1994 08:49:37 GMT": Qt's RFC 2822 reading takes it; the C locale's reading
    // of the exact form is the fallback for what it does not.
    QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
    if (!when.isValid()) {
        when = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        when = QDateTime(when.date(), when.time(), QTimeZone::utc());
    }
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
        failure = {Failure::Kind::WaitTooLong, int(std::min<qint64>((*asked + 999) / 1000, 1'000'000'000))};
        failure.attempts = attempts_;
        return std::nullopt;
    }
    RetryNote note{.attempt = attempts_ + 1,
                   .of = policy_.retries + 1,
                   .reason = failure,
                   .waitMs = asked ? int(*asked) : backoffMs(),
                   .step = {}};
    ++attempts_;
    return note;
}

}  // namespace service
