// SPDX-License-Identifier: MIT
#pragma once

#include "service/failure.h"
#include "service/headers.h"
#include "service/network.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace service {

// One exchange with the service: POST when a form body is given, GET otherwise, with the
// service's four headers in order. The body is kept whatever the HTTP status. Redirects
// are followed only within the service's own scheme, host and port, so its headers never
// reach another host. It fails on a failed or broken transfer, on the no-data limit, past
// the total limit (counted, like the no-data limit, from when the request is sent, not while
// it waits in Qt's queue for a connection), and on an answer over kAnswerCapBytes (memory
// stays bounded).
//
// The contract every asynchronous piece of the core keeps (ServiceCall, MediaFetch, TrackJob,
// SearchJob): after start(), finished is emitted exactly once, also after abort(); it always
// comes from the event loop, never from inside start() or abort() (an abort's finished is
// queued), so a caller may abort from anywhere. finished is the piece's last act: a handler
// may delete it there, directly or with deleteLater. Deleting it at any other time stops it
// without finished. abort() before start() or after finished does nothing.
class ServiceCall : public QObject {
    Q_OBJECT
public:
    ServiceCall(const Service& service, QUrl url, std::optional<QByteArray> formBody, QObject* parent = nullptr);

    ~ServiceCall() override;

    void start();
    bool isRunning() const { return state_ == State::Running; }  // started, finished not yet emitted
    void abort();  // stops at once; finished(nothing, Aborted) follows from the event loop

signals:
    // The body, whatever the HTTP status, or nothing and why. With a body, failure is the
    // HTTP status when it was not a success (the body may still be the answer), else None.
    void finished(const std::optional<QByteArray>& body, const service::Failure& failure);

private:
    enum class State { Ready, Running, Ended };

    void take();
    void refuse(const Failure& why);
    void done();

    const Service& service_;
    const QUrl url_;
    const std::optional<QByteArray> formBody_;
    ReplyPtr reply_;
    QByteArrayList pieces_;
    qint64 received_ = 0;
    QTimer totalLimit_;
    QElapsedTimer timer_;
    Failure cut_;  // why this program cut the exchange short, once it did
    State state_ = State::Ready;
};

// The JSON document of a body, or nothing when there is none or it is not JSON.
std::optional<QJsonDocument> parseJson(const std::optional<QByteArray>& body);

}  // namespace service
