// SPDX-License-Identifier: MIT
#include "service/media_fetch.h"

#include "service/diagnostics.h"
#include "service/track_file.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <algorithm>

namespace service {

namespace {

// Caps what Qt buffers ahead of the file, so memory stays bounded for large media.
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;
constexpr int kFirstPauseMs = 250;  // then twice as long before each further request

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"): its first byte and the whole size, -1 when unknown.
std::optional<std::pair<qint64, qint64>> parseContentRange(const QByteArray& value)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(value));
    if (!match.hasMatch())
        return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    const qint64 first = match.captured(1).toLongLong(&firstOk);
    const qint64 last = match.captured(2).toLongLong(&lastOk);
    bool totalOk = false;
    const qint64 total = match.captured(3).toLongLong(&totalOk);
    if (!firstOk || !lastOk || last < first || (totalOk && total <= last))
        return std::nullopt;
    return std::make_pair(first, totalOk ? total : qint64(-1));
}

// A body sent in a coding other than identity, despite the request's "Accept-Encoding:
// identity". Qt joins a header of a redirect and of the final answer, so every part is judged.
bool isEncoded(const QNetworkReply& reply)
{
    const QList<QByteArray> codings = reply.rawHeader("Content-Encoding").split(',');
    return std::any_of(codings.begin(), codings.end(), [](const QByteArray& coding) {
        const QByteArray name = coding.trimmed().toLower();
        return !name.isEmpty() && name != "identity";
    });
}

// A body without a length or chunks ends with the connection, and Qt cannot tell an orderly
// close from a reset: such a body is whole only once the host confirms it.
bool mayBeCut(const QNetworkReply& reply)
{
    return declaredLength(reply) < 0 && !finalHeader(reply, "Transfer-Encoding").toLower().contains("chunked");
}

}  // namespace

MediaFetch::MediaFetch(QUrl address, int noDataLimitMs, TrackFile& file, QObject* parent)
    : QObject(parent), address_(std::move(address)), noDataLimitMs_(noDataLimitMs), file_(file)
{
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &MediaFetch::request);
}

void MediaFetch::start()
{
    if (!isWebScheme(address_)) {
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this,
                           [this] { end(false, QStringLiteral("the media address is not an http or https address")); });
        return;
    }
    request();
}

void MediaFetch::request()
{
    ++requests_;
    answered_ = false;
    writing_ = false;
    confirmed_ = false;
    unconfirmed_ = false;
    refusal_.clear();
    requestBytes_ = 0;
    timer_.start();
    asked_ = startOver_ ? 0 : file_.size();
    startOver_ = false;
    QNetworkRequest request = plainRequest(address_);
    finishHeaders(request);
    if (asked_ > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(asked_) + '-');
        // If-Range takes a strong ETag only.
        const QByteArray validator = !etag_.isEmpty() && !etag_.startsWith("W/") ? etag_ : lastModified_;
        if (!validator.isEmpty())
            request.setRawHeader("If-Range", validator);
    }
    reply_.reset(networkManager().get(request));
    reply_->setReadBufferSize(kReadBufferBytes);
    watchForData(reply_.get(), noDataLimitMs_, [this] {
        qCDebug(lcExchange).noquote() << loggedAddress(address_) << "stopped: no data for" << noDataLimitMs_ << "ms";
    });
    checkRedirects(reply_.get(), [this](const QUrl& from, const QUrl& to) {
        const bool allowed = isWebScheme(to) && !isDowngrade(from, to);
        if (!allowed)
            refusal_ = QStringLiteral("the media host redirected to an address that is not allowed");
        return allowed;
    });
    connect(reply_.get(), &QNetworkReply::metaDataChanged, this, &MediaFetch::acceptAnswer);
    connect(reply_.get(), &QNetworkReply::readyRead, this, &MediaFetch::take);
    connect(reply_.get(), &QNetworkReply::finished, this, &MediaFetch::ended);
}

// Aborted once Qt has finished with the answer's headers: aborting inside its handling of an
// error status makes it report the error twice.
void MediaFetch::abortSoon()
{
    QMetaObject::invokeMethod(reply_.get(), &QNetworkReply::abort, Qt::QueuedConnection);
}

void MediaFetch::stop(const QString& reason)
{
    refusal_ = reason;
    abortSoon();
}

// Judges the status line and headers of an answer that is not a redirect.
void MediaFetch::acceptAnswer()
{
    if (answered_ || isRedirect(*reply_))
        return;
    answered_ = true;
    const int status = statusOf(*reply_);
    if (status == 416 && asked_ > 0) {
        // Nothing after the bytes we have: the body was whole, if its length was never declared.
        confirmed_ = declared_ < 0 && finalHeader(*reply_, "Content-Range") == "bytes */" + QByteArray::number(asked_);
        if (!confirmed_)
            refusal_ =
                QStringLiteral("the media host answered the rest with a 416 that does not confirm the end of the body");
        return abortSoon();
    }
    if ((status == 200 || status == 206) && isEncoded(*reply_))
        return stop(QStringLiteral("the media host sent the body encoded (Content-Encoding), which is not saved"));
    if (status == 206 && asked_ > 0)
        return acceptRest();
    if (status == 206)
        return stop(QStringLiteral("the media host answered a request for the whole body with part of it"));
    if (status != 200)
        return stop(QStringLiteral("the media host answered with status %1").arg(status));
    acceptWhole();
}

// A 200: the whole body, from its first byte, whatever was asked.
void MediaFetch::acceptWhole()
{
    if (file_.size() > 0 && !file_.restart())
        return stop(QStringLiteral("the track file could not be written"));
    declared_ = declaredLength(*reply_);
    total_ = declared_;
    etag_ = reply_->rawHeader("ETag");
    lastModified_ = reply_->rawHeader("Last-Modified");
    unconfirmed_ = mayBeCut(*reply_);
    writing_ = true;
}

// A 206 to our Range: the rest of the same version, or nothing.
void MediaFetch::acceptRest()
{
    if (!sameVersion()) {
        // The file changed since its first bytes came: those go, and the new version is asked for whole.
        startOver_ = true;
        return abortSoon();
    }
    const auto range = parseContentRange(finalHeader(*reply_, "Content-Range"));
    if (!range || range->first != asked_)
        return stop(QStringLiteral("the media host answered the rest with a wrong Content-Range"));
    const qint64 total = range->second;
    // The first answer's length when it declared one; else any total named before.
    if ((declared_ >= 0 && total != declared_) || (total_ >= 0 && total != total_))
        return stop(QStringLiteral("the media host answered the rest of a body of another length"));
    total_ = total;
    unconfirmed_ = total_ < 0 && mayBeCut(*reply_);
    writing_ = true;
}

// The part answers the version the body started with: the ETag when the first answer had
// one, else Last-Modified. Without either nothing ties the part to what we have.
bool MediaFetch::sameVersion() const
{
    if (!etag_.isEmpty())
        return reply_->rawHeader("ETag") == etag_;
    return !lastModified_.isEmpty() && reply_->rawHeader("Last-Modified") == lastModified_;
}

void MediaFetch::take()
{
    if (!writing_) {
        reply_->readAll();  // a redirect's body, or one already refused
        return;
    }
    const QByteArray data = reply_->readAll();
    requestBytes_ += data.size();
    if (total_ >= 0 && file_.size() + data.size() > total_) {
        writing_ = false;
        return stop(QStringLiteral("the media host sent more than the length of the body"));
    }
    if (!file_.write(data)) {
        refusal_ = QStringLiteral("the track file could not be written");
        writing_ = false;
        reply_->abort();
        return;
    }
    emit progress(file_.size(), total_);
}

void MediaFetch::ended()
{
    if (done_)
        return;
    if (!answered_ && refusal_.isEmpty() && statusOf(*reply_) != 0)
        acceptAnswer();  // an answer that ended before its headers were announced
    if (writing_ && reply_->isOpen())
        take();
    const QNetworkReply::NetworkError error = reply_->error();
    logExchange("GET", address_, *reply_, requestBytes_, timer_);
    reply_->disconnect(this);
    reply_.reset();
    if (confirmed_)
        return end(true, {});
    if (!refusal_.isEmpty())
        return end(false, refusal_);
    if (startOver_)
        return askAgain(QStringLiteral("the media file changed during the transfer"), 0);
    const bool whole = error == QNetworkReply::NoError && (total_ < 0 || file_.size() == total_);
    if (whole && file_.size() == 0)
        return end(false, QStringLiteral("the media host sent an empty body"));
    if (whole && !unconfirmed_)
        return end(true, {});
    const QString reason = whole ? QStringLiteral("the media host could not confirm a body sent without length")
                                 : QStringLiteral("the media transfer broke off");
    if (file_.size() == 0)
        return end(false, reason);
    // Broken off, or not known to be whole: ask for what may follow the bytes we have. A body
    // without a validator can only be asked for whole again; a request past its end still
    // confirms it.
    startOver_ = !whole && etag_.isEmpty() && lastModified_.isEmpty();
    askAgain(reason, whole ? 0 : kFirstPauseMs << (requests_ - 1));
}

void MediaFetch::askAgain(const QString& reason, int pauseMs)
{
    if (requests_ >= kMaxMediaRequests)
        return end(false, reason);
    qCDebug(lcDownload).noquote() << loggedAddress(address_) << reason << "at byte" << file_.size() << "; asking"
                                  << (startOver_ ? "for the whole body" : "for the rest") << "in" << pauseMs << "ms";
    pause_.start(pauseMs);
}

void MediaFetch::end(bool whole, const QString& reason)
{
    if (done_)
        return;
    done_ = true;
    emit finished(whole, reason);
}

void MediaFetch::abort()
{
    done_ = true;
    pause_.stop();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_.reset();
    }
}

}  // namespace service
