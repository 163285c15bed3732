// SPDX-License-Identifier: MIT
#include "service/media_fetch.h"

#include "service/diagnostics.h"
#include "service/track_file.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>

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
    QNetworkRequest request = plainRequest(address_);
    finishHeaders(request);
    if (file_.size() > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(file_.size()) + '-');
        if (!validator_.isEmpty())
            request.setRawHeader("If-Range", validator_);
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

// Judges the status line and headers of an answer that is not a redirect.
void MediaFetch::acceptAnswer()
{
    if (answered_ || isRedirect(*reply_))
        return;
    answered_ = true;
    const int status = statusOf(*reply_);
    const bool resumed = file_.size() > 0;
    // Aborted once Qt has finished with the answer's headers: aborting inside its handling of
    // an error status makes it report the error twice.
    const auto abortSoon = [this] {
        QMetaObject::invokeMethod(reply_.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    const auto stop = [this, abortSoon](const QString& reason) {
        refusal_ = reason;
        abortSoon();
    };
    if (resumed && status == 416
        && finalHeader(*reply_, "Content-Range") == "bytes */" + QByteArray::number(file_.size())) {
        confirmed_ = true;  // nothing after the bytes we have: the body was whole
        abortSoon();
        return;
    }
    if (resumed && status == 206) {
        const auto range = parseContentRange(finalHeader(*reply_, "Content-Range"));
        if (!range || range->first != file_.size())
            return stop(QStringLiteral("the media host answered the rest with a wrong Content-Range"));
        if (range->second >= 0)
            total_ = range->second;
        writing_ = true;
        return;
    }
    if (status < 200 || status >= 300 || (resumed && status != 200))
        return stop(QStringLiteral("the media host answered with status %1").arg(status));
    if (resumed && !file_.restart())
        return stop(QStringLiteral("the track file could not be written"));
    readLength();
    const QByteArray etag = reply_->rawHeader("ETag");
    validator_ = !etag.isEmpty() && !etag.startsWith("W/") ? etag : reply_->rawHeader("Last-Modified");
    writing_ = true;
}

// The whole body's size from a 200's headers.
void MediaFetch::readLength()
{
    total_ = declaredLength(*reply_);
    // Without a length or chunks the body ends with the connection, and Qt cannot tell an
    // orderly close from a reset: such a body is whole only once the host confirms it.
    unconfirmed_ = total_ < 0 && !finalHeader(*reply_, "Transfer-Encoding").toLower().contains("chunked");
}

void MediaFetch::take()
{
    if (!writing_) {
        reply_->readAll();  // a redirect's body, or one already refused
        return;
    }
    const QByteArray data = reply_->readAll();
    requestBytes_ += data.size();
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
    const bool whole = error == QNetworkReply::NoError && (total_ < 0 || file_.size() == total_);
    if (whole && file_.size() == 0)
        return end(false, QStringLiteral("the media host sent an empty body"));
    if (whole && !unconfirmed_)
        return end(true, {});
    // Broken off, or not known to be whole: ask for what may follow the bytes we have.
    if (file_.size() == 0 || requests_ >= kMaxMediaRequests)
        return end(false,
                   whole ? QStringLiteral("the media host could not confirm a body sent without length")
                         : QStringLiteral("the media transfer broke off"));
    const int pauseMs = whole ? 0 : kFirstPauseMs << (requests_ - 1);
    qCDebug(lcDownload).noquote() << loggedAddress(address_) << (whole ? "not confirmed whole" : "broke off")
                                  << "at byte" << file_.size() << "; asking for the rest in" << pauseMs << "ms";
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
