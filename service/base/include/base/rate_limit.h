// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <limits>
#include <memory>

namespace service {

// A token bucket: one rate of bytes a second shared by every transfer that reads through it.
// A timer adds what the time since the last refill allows while someone waits or the bucket
// is not full; nothing spins and nothing blocks the event loop. A reader denied bytes asks to
// be called back at the next refill, and stops reading meanwhile: its reply's bounded read
// buffer fills and TCP holds the sender back.
class RateLimit : public QObject {
    Q_OBJECT
public:
    explicit RateLimit(qint64 bytesPerSecond, QObject* parent = nullptr);

    qint64 bytesPerSecond() const { return rate_; }
    // Up to wanted bytes that may be read now; they are counted as read.
    qint64 take(qint64 wanted);
    // again() once, at the next refill; never once owner has gone. Readers are called in the
    // order they began to wait, so that the running transfers share the rate.
    void callAtRefill(QObject* owner, std::function<void()> again);
    // What a reply paced by this limit may buffer: a quarter second of the rate, within bounds,
    // so that the sender is held back soon after reading stops.
    qint64 readBufferBytes() const;

private:
    void refill();
    void tick();

    const qint64 rate_;
    const qint64 capacityMilli_;  // in thousandths of a byte: what a quarter second brings
    qint64 tokensMilli_ = 0;
    qint64 share_ = std::numeric_limits<qint64>::max();  // while readers are called back: what each may take
    QElapsedTimer clock_;
    qint64 lastRefillMs_ = 0;
    QTimer timer_;
    std::deque<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
};

// One transfer's side of a rate limit: reads its reply as fast as the limit allows, or all
// that is there when there is none.
class PacedReads {
public:
    PacedReads(QObject* owner, std::function<void()> again) : owner_(owner), again_(std::move(again)) { }

    void setLimit(std::shared_ptr<RateLimit> limit) { limit_ = std::move(limit); }
    // Before reading the reply: the read buffer it may keep.
    void bound(QNetworkReply& reply) const;
    // What may be read now. Bytes left behind are read when again() is called, at a refill.
    QByteArray read(QNetworkReply& reply);
    // Whether bytes the limit held back are still in the reply's buffer.
    bool holdsBack(const QNetworkReply& reply) const { return limit_ && reply.bytesAvailable() > 0; }

private:
    QObject* owner_;
    std::function<void()> again_;
    std::shared_ptr<RateLimit> limit_;
    bool waiting_ = false;
};

}  // namespace service
