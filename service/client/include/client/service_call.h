// SPDX-License-Identifier: MIT
#pragma once

#include "base/failure.h"
#include "client/headers.h"
#include "base/job.h"
#include "base/network.h"
#include "base/retry.h"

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
// A failure worth another attempt (retry.h) is tried again, up to the service's retry policy,
// after a wait on a timer of the call's own (retrying says so first); the limits count each
// attempt on its own, never the wait. The final failure names the attempts made.
//
// A job (job.h): finished exactly once after start(), from the event loop; abort() stops it
// at once, also during a wait, and finished(nothing, Aborted) follows.
struct CallAnswer {
    std::optional<QByteArray> body;
    Failure failure;
};

class ServiceCall : public JobWith<CallAnswer> {
    Q_OBJECT
public:
    ServiceCall(const Service& service, QUrl url, std::optional<QByteArray> formBody, QObject* parent = nullptr);

    ~ServiceCall() override;

signals:
    // The body, whatever the HTTP status, or nothing and why. With a body, failure is the
    // HTTP status when it was not a success (the body may still be the answer), else None.
    void finished(const std::optional<QByteArray>& body, const service::Failure& failure);
    // An attempt failed and the next follows after note.waitMs.
    void retrying(const service::RetryNote& note);

protected:
    void doStart() override;
    void doAbort() override;
    void emitResult() override;

private:
    void send();
    void take();
    void refuse(const Failure& why);
    void done();

    const Service service_;  // its own: a call may outlive whoever made it
    const QUrl url_;
    const std::optional<QByteArray> formBody_;
    ReplyPtr reply_;
    QByteArrayList pieces_;
    qint64 received_ = 0;
    QTimer totalLimit_;
    QTimer retryWait_;  // between attempts
    RetryCount attempts_;
    QElapsedTimer timer_;
    Failure cut_;  // why this program cut the exchange short, once it did
};

// The JSON document of a body, or nothing when there is none or it is not JSON.
std::optional<QJsonDocument> parseJson(const std::optional<QByteArray>& body);

}  // namespace service
