// SPDX-License-Identifier: MIT
#include "core/media_fetch.h"

#include "base/diagnostics.h"
#include "base/http_date.h"
#include "core/body_sink.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <algorithm>

namespace service {

namespace {

// Caps what Qt buffers ahead of the file, so memory stays bounded for large media.
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;
constexpr int kFirstPauseMs = 250;              // then twice as long before each further request
constexpr qint64 kDeclinedBodyMax = 64 * 1024;  // what an error answer's body may take before it is stopped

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

// What ties a part to the body it continues: a strong ETag, else a Last-Modified at least a
// second before the answer's Date (a file changed twice within a second would keep it, and
// a weak ETag may name bytes that differ). None when the answer has neither: its body can
// only be asked for whole again.
MediaFetch::Validator strongValidator(const QNetworkReply& reply)
{
    const QByteArray etag = reply.rawHeader("ETag");
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return {"ETag", etag};
    const QByteArray lastModified = reply.rawHeader("Last-Modified");
    const QDateTime modified = httpDate(lastModified);
    const QDateTime date = httpDate(reply.rawHeader("Date"));
    if (modified.isValid() && date.isValid() && modified.secsTo(date) >= 1)
        return {"Last-Modified", lastModified};
    return {};
}

}  // namespace

MediaFetch::MediaFetch(QUrl address, int noDataLimitMs, BodySink& body, QObject* parent)
    : JobWith(parent), address_(std::move(address)), noDataLimitMs_(noDataLimitMs), body_(body)
{
    pause_.setSingleShot(true);
    // A coarse timer may fire up to 5% early: a host that asked for a wait refuses what comes sooner.
    pause_.setTimerType(Qt::PreciseTimer);
    connect(&pause_, &QTimer::timeout, this, &MediaFetch::request);
}

MediaFetch::~MediaFetch()
{
    dropReply(reply_, this);
}

void MediaFetch::continueFrom(const Validator& validator, qint64 total)
{
    validator_ = validator;
    declared_ = total;
    total_ = total;
    phase_ = Phase::Resuming;
    continued_ = true;
}

void MediaFetch::doStart()
{
    if (!isWebScheme(address_)) {
        // Its scheme at most: the rest of an address that is not the web's is not shown.
        const QString scheme =
            address_.isValid() && !address_.scheme().isEmpty() ? address_.scheme() + QLatin1Char(':') : QString();
        const Failure failure{Failure::Kind::NotWebAddress, 0, scheme};
        return attemptEnded(failure);
    }
    request();
}

void MediaFetch::request()
{
    ++requests_;
    asked_ = phase_ == Phase::StartOver ? 0 : body_.size();
    phase_ = Phase::Waiting;
    refusal_ = {};
    requestBytes_ = 0;
    timer_.start();
    QNetworkRequest request = plainRequest(address_);
    finishHeaders(request);
    if (asked_ > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(asked_) + '-');
        // If-Range takes a strong validator only.
        if (validator_.exists())
            request.setRawHeader("If-Range", validator_.value);
    }
    reply_.reset(networkManager().get(request));
    reply_->setReadBufferSize(kReadBufferBytes);
    paced_.bound(*reply_);
    draining_ = false;
    watchForData(reply_.get(), noDataLimitMs_, [this] {
        // A reply already being stopped for a reason of its own keeps that reason.
        if (phase_ == Phase::Waiting || phase_ == Phase::Writing)
            phase_ = Phase::Silent;
        qCDebug(lcExchange).noquote() << loggedAddress(address_) << "stopped: no data for" << noDataLimitMs_ << "ms";
    });
    checkRedirects(reply_.get(), this, [this, hops = 0](const QUrl& from, const QUrl& to) mutable {
        if (++hops > kMaxRedirects)
            refusal_ = {Failure::Kind::RedirectLoop, 0, hostAndPort(address_)};
        else if (!isWebScheme(to) || isDowngrade(from, to))
            refusal_ = {Failure::Kind::RedirectRefused, 0, loggedAddress(to)};
        else
            return true;
        phase_ = Phase::Refused;
        return false;
    });
    connect(reply_.get(), &QNetworkReply::metaDataChanged, this, &MediaFetch::acceptAnswer);
    connect(reply_.get(), &QNetworkReply::readyRead, this, &MediaFetch::take);
    connect(reply_.get(), &QNetworkReply::finished, this, &MediaFetch::ended);
}

// Stops this reply, and with it the fetch: reason says why. The reason in words goes to the
// log, since the failure's kind may be broader ("not whole").
void MediaFetch::stop(const Failure& reason, const char* detail)
{
    refusal_ = reason;
    phase_ = Phase::Refused;
    if (detail)
        qCDebug(lcDownload).noquote() << loggedAddress(address_) << "refused:" << detail;
    abortSoon(reply_.get());
}

// Judges the status line and headers of an answer that is not a redirect.
void MediaFetch::acceptAnswer()
{
    if (phase_ != Phase::Waiting || isRedirect(*reply_))
        return;
    const int status = statusOf(*reply_);
    if (status == 416 && asked_ > 0) {
        // Nothing after the bytes we have: the body was whole, if its length was never declared.
        if (declared_ < 0 && finalHeader(*reply_, "Content-Range") == "bytes */" + QByteArray::number(asked_)) {
            phase_ = Phase::Confirmed;
            return abortSoon(reply_.get());
        }
        if (continued_)
            return startOver();
        return stop({Failure::Kind::BodyNotWhole},
                    "the rest was answered with a 416 that does not confirm the end of the body");
    }
    if ((status == 200 || status == 206) && isEncoded(*reply_))
        return stop({Failure::Kind::BodyEncoded});
    if (status == 206 && asked_ > 0)
        return acceptRest();
    if (status == 206)
        return stop({Failure::Kind::BodyNotWhole}, "a request for the whole body was answered with part of it");
    if (status > 0 && status < 200)
        return stop({Failure::Kind::RedirectLoop, 0, hostAndPort(address_)});  // how Qt ends a loop of redirects
    if (status >= 400) {
        // Qt ends an answer of an error status with that error by itself; an abort now could
        // race with it and have Qt report a second error. Its body is dropped as it comes.
        refusal_ = statusFailure(*reply_, true);
        phase_ = Phase::Declined;
        dropped_ = 0;
        return;
    }
    if (status != 200)
        return stop(statusFailure(*reply_, true));
    acceptWhole();
}

// A 200: the whole body, from its first byte, whatever was asked.
void MediaFetch::acceptWhole()
{
    if (body_.size() > 0 && !body_.restart())
        return stop(fileFailure(body_.error()));
    continued_ = false;
    declared_ = declaredLength(*reply_);
    total_ = declared_;
    validator_ = strongValidator(*reply_);
    phase_ = Phase::Writing;
    emit versionNamed();
}

// A 206 to our Range: the rest of the same version, or nothing.
void MediaFetch::acceptRest()
{
    // The file changed since its first bytes came: those go, and the new version is asked for whole.
    if (!sameVersion())
        return startOver();
    const auto range = parseContentRange(finalHeader(*reply_, "Content-Range"));
    const qint64 total = range ? range->second : -1;
    // The first answer's length when it declared one; else any total named before.
    const bool otherLength = (declared_ >= 0 && total != declared_) || (total_ >= 0 && total != total_);
    // A part kept from an earlier run that the host no longer continues as it was is not
    // mixed with what it sends now: the body starts over.
    if (continued_ && (!range || range->first != asked_ || otherLength))
        return startOver();
    if (!range || range->first != asked_)
        return stop({Failure::Kind::BodyNotWhole}, "the rest was answered with a wrong Content-Range");
    if (otherLength)
        return stop({Failure::Kind::BodyNotWhole}, "the rest was answered as part of a body of another length");
    continued_ = false;
    total_ = total;
    phase_ = Phase::Writing;
}

// What we have goes; the next request, after the pause, asks for the whole body.
void MediaFetch::startOver()
{
    continued_ = false;
    phase_ = Phase::StartOver;
    abortSoon(reply_.get());
}

// The part answers the version the body started with: its strong validator is the first
// answer's. Without one nothing ties the part to what we have.
bool MediaFetch::sameVersion() const
{
    return validator_.exists() && reply_->rawHeader(validator_.header) == validator_.value;
}

// This reply's body ends only with the connection, and no total is known from before: its
// end may have been a cut, until the host confirms nothing follows.
bool MediaFetch::mayHaveBeenCut() const
{
    return total_ < 0 && mayBeCut(*reply_);
}

void MediaFetch::take()
{
    if (phase_ == Phase::Declined) {
        // An error page is small; a host that keeps sending one is stopped.
        dropped_ += reply_->readAll().size();
        if (dropped_ > kDeclinedBodyMax)
            stop(refusal_, "the error answer's body went on past its limit");
        return;
    }
    if (phase_ != Phase::Writing) {
        reply_->readAll();  // a redirect's body, or one already refused
        return;
    }
    const QByteArray data = paced_.read(*reply_);
    if (data.isEmpty())
        return;  // held back by the rate limit
    requestBytes_ += data.size();
    if (total_ >= 0 && body_.size() + data.size() > total_)
        return stop({Failure::Kind::BodyNotWhole}, "the host sent more than the length of the body");
    if (!body_.write(data)) {
        refusal_ = fileFailure(body_.error());
        phase_ = Phase::Refused;
        abortSoon(reply_.get());
        return;
    }
    emit progress(body_.size(), total_);
}

void MediaFetch::ended()
{
    if (!isRunning())
        return;
    if (phase_ == Phase::Waiting && statusOf(*reply_) != 0)
        acceptAnswer();  // an answer that ended before its headers were announced
    if (phase_ == Phase::Writing && reply_->isOpen())
        take();
    draining_ = phase_ == Phase::Writing && paced_.holdsBack(*reply_);
    if (draining_)
        return;
    const QNetworkReply::NetworkError error = reply_->error();
    // Why the transfer broke, should it have.
    const Failure broke = phase_ == Phase::Silent ? Failure{Failure::Kind::NoData, noDataLimitMs_}
        : error == QNetworkReply::NoError         ? Failure{}
                                                  : replyFailure(*reply_, true);
    const bool unconfirmed = phase_ == Phase::Writing && mayHaveBeenCut();
    logExchange("GET", address_, *reply_, requestBytes_, timer_);
    retryAfter_ = reply_->rawHeader("Retry-After");
    dropReply(reply_, this);
    if (phase_ == Phase::Confirmed)
        return attemptEnded({});
    if (phase_ == Phase::Refused || phase_ == Phase::Declined)
        return attemptEnded(refusal_);
    if (phase_ == Phase::StartOver)
        return askAgain({Failure::Kind::BodyNotWhole}, 0);
    const bool whole = error == QNetworkReply::NoError && (total_ < 0 || body_.size() == total_);
    if (whole && body_.size() == 0)
        return attemptEnded({Failure::Kind::EmptyBody});
    if (whole && !unconfirmed)
        return attemptEnded({});
    // Cut short while its length was declared, or not confirmed: not whole; broken: the cause.
    const Failure reason =
        broke.failed() && broke.kind != Failure::Kind::Aborted ? broke : Failure{Failure::Kind::BodyNotWhole};
    if (body_.size() == 0)
        return attemptEnded(reason);
    // Broken off, or not known to be whole: ask for what may follow the bytes we have. A body
    // without a strong validator can only be asked for whole again; a request past its end
    // still confirms it.
    phase_ = !whole && !validator_.exists() ? Phase::StartOver : Phase::Resuming;
    if (whole)
        return askAgain(reason, 0);
    reconnect(reason);
}

// A body broken mid-way is asked for again within this attempt, said as any other retry.
void MediaFetch::reconnect(const Failure& reason)
{
    if (requests_ >= kMaxMediaRequests)
        return attemptEnded(reason);
    askAgain(reason, kFirstPauseMs << (requests_ - 1));
    const Reconnect again{
        .request = requests_ + 1, .of = kMaxMediaRequests, .fromByte = phase_ == Phase::StartOver ? 0 : body_.size()};
    emit retrying(RetryNote{.attempt = attempts_.attempts(),
                            .of = attempts_.allowed(),
                            .reason = reason,
                            .waitMs = pause_.interval(),
                            .step = {},
                            .library = {},
                            .reconnect = again});
}

// A refill of the rate limit: the body it held back, then the reply's end if it came meanwhile.
void MediaFetch::readHeldBack()
{
    if (!reply_)
        return;
    if (draining_)
        ended();
    else
        take();
}

void MediaFetch::askAgain(const Failure& reason, int pauseMs)
{
    if (requests_ >= kMaxMediaRequests)
        return attemptEnded(reason);
    qCDebug(lcDownload).noquote() << loggedAddress(address_) << describe(reason) << "at byte" << body_.size()
                                  << "; asking" << (phase_ == Phase::StartOver ? "for the whole body" : "for the rest")
                                  << "in" << pauseMs << "ms";
    pause_.start(pauseMs);
}

void MediaFetch::attemptEnded(const Failure& failure)
{
    Failure last = failure;
    if (const auto note = attempts_.next(last, retryAfter_))
        return retryLater(*note);
    pause_.stop();
    finish(last);
}

// Another attempt, on the way a broken body is asked for again: the rest of what we have, or
// all of it when what we have cannot be continued.
void MediaFetch::retryLater(const RetryNote& note)
{
    requests_ = 0;
    retryAfter_.clear();
    phase_ = body_.size() > 0 && !validator_.exists() ? Phase::StartOver : Phase::Resuming;
    qCDebug(lcDownload).noquote() << loggedAddress(address_) << describe(note.reason) << "at byte" << body_.size()
                                  << "; attempt" << note.attempt << "of" << note.of << "in" << note.waitMs << "ms";
    pause_.start(note.waitMs);
    emit retrying(note);
}

void MediaFetch::doAbort()
{
    pause_.stop();
    dropReply(reply_, this);
    finish({Failure::Kind::Aborted});
}

void MediaFetch::emitResult()
{
    emit finished(outcome());
}

}  // namespace service
