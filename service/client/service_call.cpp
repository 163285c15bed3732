// SPDX-License-Identifier: MIT
#include "client/service_call.h"

#include "base/diagnostics.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>

#include <algorithm>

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

// The pieces as one body, each let go as soon as it is copied: a large answer is never held
// twice over.
QByteArray joined(QByteArrayList& pieces, qint64 size)
{
    QByteArray body;
    body.reserve(size);
    for (QByteArray& piece : pieces) {
        body.append(piece);
        piece = QByteArray();
    }
    pieces.clear();
    return body;
}

}  // namespace

ServiceCall::ServiceCall(const Service& service, QUrl url, std::optional<QByteArray> formBody, QObject* parent)
    : JobWith(parent), service_(service), url_(std::move(url)), formBody_(std::move(formBody)), attempts_(service.retry)
{
    retryWait_.setSingleShot(true);
    // A coarse timer may fire up to 5% early, and a server that asked for a wait refuses an
    // attempt that comes before it.
    retryWait_.setTimerType(Qt::PreciseTimer);
    connect(&retryWait_, &QTimer::timeout, this, &ServiceCall::send);
    totalLimit_.setSingleShot(true);
    connect(&totalLimit_, &QTimer::timeout, this, [this] {
        refuse({Failure::Kind::TotalTimeLimit, service_.totalLimitMs});
    });
}

ServiceCall::~ServiceCall()
{
    dropReply(reply_, this);
}

void ServiceCall::doStart()
{
    send();
}

// One attempt, from a clean start.
void ServiceCall::send()
{
    pieces_.clear();
    received_ = 0;
    cut_ = {};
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
    watchForData(reply_.get(), service_.noDataLimitMs, [this] {
        cut_ = {Failure::Kind::NoData, service_.noDataLimitMs};
    });
    checkRedirects(reply_.get(), this, [this, hops = 0](const QUrl& from, const QUrl& to) mutable {
        if (++hops > kMaxRedirects)
            cut_ = {Failure::Kind::RedirectLoop, 0, hostAndPort(url_)};
        else if (!sameOrigin(from, to))
            cut_ = {Failure::Kind::RedirectRefused, 0, loggedAddress(to)};
        return !cut_.failed();
    });
    connect(reply_.get(), &QNetworkReply::metaDataChanged, this, [this] {
        if (declaredLength(*reply_) > kAnswerCapBytes && !isRedirect(*reply_))
            refuse({Failure::Kind::AnswerTooLarge, int(kAnswerCapBytes / (1024 * 1024))});
    });
    connect(reply_.get(), &QNetworkReply::readyRead, this, &ServiceCall::take);
    connect(reply_.get(), &QNetworkReply::finished, this, &ServiceCall::done);
    // Counted from when the request leaves Qt's queue, so time spent waiting behind other
    // exchanges with the service is not held against this one.
    whenSent(reply_.get(), this, [this] { totalLimit_.start(service_.totalLimitMs); });
}

void ServiceCall::take()
{
    if (isRedirect(*reply_) || cut_.failed()) {
        reply_->readAll();  // the body of a redirect is not the answer, nor one already cut
        return;
    }
    // Kept in pieces and joined once: growing one buffer would hold up to twice the cap. Each
    // piece is what has arrived: a read of the cap would first take a buffer of the cap's size
    // from the system, for every piece of every answer.
    const QByteArray piece = reply_->read(std::min(reply_->bytesAvailable(), kAnswerCapBytes + 1 - received_));
    received_ += piece.size();
    if (!piece.isEmpty())
        pieces_.append(piece);
    if (received_ > kAnswerCapBytes)
        refuse({Failure::Kind::AnswerTooLarge, int(kAnswerCapBytes / (1024 * 1024))});
}

void ServiceCall::refuse(const Failure& why)
{
    if (cut_.failed())
        return;
    cut_ = why;
    pieces_.clear();
    if (reply_ && !reply_->isFinished())
        abortSoon(reply_.get());  // then finished, and so done()
}

void ServiceCall::doAbort()
{
    retryWait_.stop();
    totalLimit_.stop();
    dropReply(reply_, this);
    pieces_.clear();
    finish({std::nullopt, {Failure::Kind::Aborted}});
}

void ServiceCall::emitResult()
{
    emit finished(outcome().body, outcome().failure);
}

void ServiceCall::done()
{
    if (!isRunning())
        return;
    totalLimit_.stop();
    const QByteArrayList hidden = sentValues(service_.headers);
    const QNetworkReply::NetworkError error = reply_->error();
    const bool broken = error != QNetworkReply::NoError && !(statusOf(*reply_) != 0 && isStatusError(error));
    if (!broken && !cut_.failed())
        take();
    const Failure failure = cut_.failed() ? cut_ : replyFailure(*reply_, false, hidden);
    if (lcExchange().isDebugEnabled()) {
        logExchange(formBody_ ? "POST" : "GET", url_, *reply_, received_, timer_, hidden);
        if (cut_.failed())
            qCDebug(lcExchange).noquote() << loggedAddress(url_) << "stopped:" << describe(cut_);
    }
    const QByteArray retryAfter = reply_->rawHeader("Retry-After");
    dropReply(reply_, this);
    std::optional<QByteArray> answer;
    if (!broken && !cut_.failed())
        answer = joined(pieces_, received_);
    pieces_.clear();
    Failure last = failure;
    if (const auto note = attempts_.next(last, retryAfter)) {
        qCDebug(lcExchange).noquote() << loggedAddress(url_) << describe(failure) << "; attempt" << note->attempt
                                      << "of" << note->of << "in" << note->waitMs << "ms";
        retryWait_.start(note->waitMs);
        emit retrying(*note);
        return;
    }
    finish({answer, last});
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
