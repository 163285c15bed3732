// SPDX-License-Identifier: MIT
#pragma once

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
class ServiceCall : public QObject {
    Q_OBJECT
public:
    ServiceCall(const Service& service, QUrl url, std::optional<QByteArray> formBody, QObject* parent = nullptr);

    void start();
    void abort();  // stops at once; finished is not emitted

signals:
    // Exactly once after start().
    void finished(const std::optional<QByteArray>& body);

private:
    void take();
    void refuse(const QString& why);
    void done();

    const Service& service_;
    const QUrl url_;
    const std::optional<QByteArray> formBody_;
    ReplyPtr reply_;
    QByteArrayList pieces_;
    qint64 received_ = 0;
    QTimer totalLimit_;
    QElapsedTimer timer_;
    QString stopped_;  // why the exchange was cut, for the log
    bool ended_ = false;
    bool over_ = false;
};

// The JSON document of a body, or nothing when there is none or it is not JSON.
std::optional<QJsonDocument> parseJson(const std::optional<QByteArray>& body);

}  // namespace service
