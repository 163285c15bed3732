#include "service/service_call.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>

namespace service {

namespace {

// What Qt holds ahead of us; we move it into the body as it comes, up to the cap.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

}  // namespace

ServiceCall::ServiceCall(const Service& service, QUrl url, std::optional<QByteArray> formBody, QObject* parent)
    : QObject(parent), service_(service), url_(std::move(url)), formBody_(std::move(formBody))
{
    totalLimit_.setSingleShot(true);
    connect(&totalLimit_, &QTimer::timeout, this, &ServiceCall::refuse);
}

void ServiceCall::start()
{
    QNetworkRequest request = plainRequest(url_);
    for (const auto& [name, value] : service_.headers)
        request.setRawHeader(name, value);
    finishHeaders(request);
    QNetworkAccessManager& manager = networkManager();
    if (formBody_) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply_.reset(manager.post(request, *formBody_));
    } else {
        reply_.reset(manager.get(request));
    }
    reply_->setReadBufferSize(kReadBufferBytes);
    watchForData(reply_.get(), service_.noDataLimitMs);
    checkRedirects(reply_.get(), sameOrigin);
    connect(reply_.get(), &QNetworkReply::metaDataChanged, this, [this] {
        if (declaredLength(*reply_) > kAnswerCapBytes && !isRedirect(*reply_))
            refuse();
    });
    connect(reply_.get(), &QNetworkReply::readyRead, this, &ServiceCall::take);
    connect(reply_.get(), &QNetworkReply::finished, this, &ServiceCall::done);
    totalLimit_.start(service_.totalLimitMs);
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
        refuse();
}

void ServiceCall::refuse()
{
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
