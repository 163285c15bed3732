// SPDX-License-Identifier: MIT
#include "service/service_call.h"

#include "service/diagnostics.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>

namespace service {

namespace {

// What Qt holds ahead of us; we move it into the body as it comes, up to the cap.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// What the log must never show: each header value the service is sent (but Host, which the
// address shows anyway), and each value in its Cookie, the token among them.
QByteArrayList sentValues(const HeaderSet& headers)
{
    QByteArrayList values;
    for (const auto& [name, value] : headers) {
        if (name.compare("Host", Qt::CaseInsensitive) != 0)
            values.append(value);
        if (name.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& pair : value.split(';')) {
            const QByteArray inner = pair.mid(pair.indexOf('=') + 1).trimmed();
            if (inner.size() > 1)
                values.append(inner);
        }
    }
    return values;
}

}  // namespace

ServiceCall::ServiceCall(const Service& service, QUrl url, std::optional<QByteArray> formBody, QObject* parent)
    : QObject(parent), service_(service), url_(std::move(url)), formBody_(std::move(formBody))
{
    totalLimit_.setSingleShot(true);
    connect(&totalLimit_, &QTimer::timeout, this,
            [this] { refuse(QStringLiteral("past the total limit of %1 ms").arg(service_.totalLimitMs)); });
}

void ServiceCall::start()
{
    QNetworkRequest request = plainRequest(url_);
    for (const auto& [name, value] : service_.headers)
        request.setRawHeader(name, value);
    finishHeaders(request);
    QNetworkAccessManager& manager = networkManager();
    timer_.start();
    if (formBody_) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply_.reset(manager.post(request, *formBody_));
    } else {
        reply_.reset(manager.get(request));
    }
    reply_->setReadBufferSize(kReadBufferBytes);
    watchForData(reply_.get(), service_.noDataLimitMs,
                 [this] { stopped_ = QStringLiteral("no data for %1 ms").arg(service_.noDataLimitMs); });
    checkRedirects(reply_.get(), sameOrigin);
    connect(reply_.get(), &QNetworkReply::metaDataChanged, this, [this] {
        const qint64 length = declaredLength(*reply_);
        if (length > kAnswerCapBytes && !isRedirect(*reply_))
            refuse(QStringLiteral("declared length %1 is over the cap").arg(length));
    });
    connect(reply_.get(), &QNetworkReply::readyRead, this, &ServiceCall::take);
    connect(reply_.get(), &QNetworkReply::finished, this, &ServiceCall::done);
    // Counted from when the request leaves Qt's queue, so time spent waiting behind other
    // exchanges with the service is not held against this one.
    whenSent(reply_.get(), this, [this] { totalLimit_.start(service_.totalLimitMs); });
}

void ServiceCall::take()
{
    if (isRedirect(*reply_)) {
        reply_->readAll();  // the body of a redirect is not the answer
        return;
    }
    // Kept in pieces and joined once: growing one buffer would hold up to twice the cap.
    const QByteArray piece = reply_->read(kAnswerCapBytes + 1 - received_);
    received_ += piece.size();
    if (!piece.isEmpty())
        pieces_.append(piece);
    if (received_ > kAnswerCapBytes)
        refuse(QStringLiteral("the answer is over the cap"));
}

void ServiceCall::refuse(const QString& why)
{
    stopped_ = why;
    over_ = true;
    pieces_.clear();
    if (reply_ && !reply_->isFinished())
        reply_->abort();  // finished, and so done(), follows at once
}

void ServiceCall::abort()
{
    ended_ = true;
    totalLimit_.stop();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_.reset();
    }
}

void ServiceCall::done()
{
    if (ended_)
        return;
    ended_ = true;
    totalLimit_.stop();
    const QNetworkReply::NetworkError error = reply_->error();
    const bool broken = error != QNetworkReply::NoError && !(statusOf(*reply_) != 0 && isStatusError(error));
    if (!broken && !over_)
        take();
    if (lcExchange().isDebugEnabled()) {
        logExchange(formBody_ ? "POST" : "GET", url_, *reply_, received_, timer_, sentValues(service_.headers));
        if (!stopped_.isEmpty())
            qCDebug(lcExchange).noquote() << loggedAddress(url_) << "stopped:" << stopped_;
    }
    reply_->disconnect(this);
    reply_.reset();
    std::optional<QByteArray> answer;
    if (!broken && !over_)
        answer = pieces_.join();
    pieces_.clear();
    emit finished(answer);
}

std::optional<QJsonDocument> parseJson(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(*body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

}  // namespace service
