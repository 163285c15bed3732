// SPDX-License-Identifier: MIT
#include "base/rate_limit.h"

#include <algorithm>
#include <limits>

namespace service {

namespace {

constexpr int kRefillMs = 50;                       // fine enough that a second's rate comes evenly
constexpr qint64 kBurstMs = 250;                    // what a full bucket holds
constexpr qint64 kSmallestBuffer = 16 * 1024;       // a slow rate still takes whole socket reads
constexpr qint64 kLargestBuffer = 4 * 1024 * 1024;  // as an unpaced media transfer keeps

}  // namespace

RateLimit::RateLimit(qint64 bytesPerSecond, QObject* parent)
    : QObject(parent), rate_(std::max<qint64>(1, bytesPerSecond)),
      capacityMilli_(std::max<qint64>(1'000, rate_ * kBurstMs))
{
    clock_.start();
    timer_.setInterval(kRefillMs);
    connect(&timer_, &QTimer::timeout, this, &RateLimit::tick);
}

qint64 RateLimit::take(qint64 wanted)
{
    refill();
    const qint64 granted = std::min({wanted, tokensMilli_ / 1'000, share_});
    tokensMilli_ -= granted * 1'000;
    if (!timer_.isActive())
        timer_.start();
    return std::max<qint64>(0, granted);
}

void RateLimit::callAtRefill(QObject* owner, std::function<void()> again)
{
    waiting_.emplace_back(owner, std::move(again));
    if (!timer_.isActive())
        timer_.start();
}

qint64 RateLimit::readBufferBytes() const
{
    return std::clamp(rate_ / 4, kSmallestBuffer, kLargestBuffer);
}

void RateLimit::refill()
{
    const qint64 now = clock_.elapsed();
    // A long idle time fills the bucket no fuller than its burst; bounded first, so that a
    // large rate times a long time cannot overflow.
    const qint64 ms = std::min(now - lastRefillMs_, kBurstMs);
    tokensMilli_ = std::min(capacityMilli_, tokensMilli_ + ms * rate_);
    lastRefillMs_ = now;
}

void RateLimit::tick()
{
    refill();
    // Only those waiting now: one called back may wait again, at the next refill.
    auto called = std::move(waiting_);
    waiting_.clear();
    // Each an equal part of what the bucket holds: the first called would otherwise take it all.
    share_ = std::max<qint64>(1, tokensMilli_ / 1'000 / std::max<qint64>(1, qint64(called.size())));
    for (auto& [owner, again] : called) {
        if (owner)
            again();
    }
    share_ = std::numeric_limits<qint64>::max();
    if (waiting_.empty() && tokensMilli_ >= capacityMilli_)
        timer_.stop();
}

void PacedReads::bound(QNetworkReply& reply) const
{
    if (limit_)
        reply.setReadBufferSize(limit_->readBufferBytes());
}

QByteArray PacedReads::read(QNetworkReply& reply)
{
    if (!limit_)
        return reply.readAll();
    const QByteArray data = reply.read(limit_->take(reply.bytesAvailable()));
    if (reply.bytesAvailable() > 0 && !waiting_) {
        waiting_ = true;
        limit_->callAtRefill(owner_, [this] {
            waiting_ = false;
            again_();
        });
    }
    return data;
}

}  // namespace service
