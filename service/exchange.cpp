#include "service/exchange.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <functional>
#include <memory>

namespace service {

namespace {

// Caps what Qt buffers ahead of the reader, so memory stays bounded for large media.
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;

using RedirectRule = std::function<bool(const QUrl& from, const QUrl& to)>;

// Each exchange gets a fresh manager, so no connection or cookie carries over. It goes only
// once control is back in an event loop: stopping its HTTP thread right after the reply is
// deleted can strand that thread's connection objects.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using Manager = std::unique_ptr<QNetworkAccessManager, LaterDeleter>;
using Reply = std::unique_ptr<QNetworkReply>;  // declared after its manager, so deleted first

Manager freshManager()
{
    return Manager(new QNetworkAccessManager(QCoreApplication::instance()));
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(80) == b.port(80);
}

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QNetworkRequest baseRequest(const QUrl& url, int noDataLimitMs)
{
    QNetworkRequest request(url);
    // Neither send cookies from Qt's jar nor keep the ones a server sets.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(noDataLimitMs);
    return request;
}

// Qt 6.4 crashes decoding the brotli bodies of a redirect chain. With this header set it
// asks for bodies as they are and decodes none; it goes after any headers of the service.
void askForPlainBodies(QNetworkRequest& request)
{
    request.setRawHeader("Accept-Encoding", "identity");
}

int statusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Errors Qt derives from an HTTP status alone; the exchange itself went through.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Waits for the reply. The window keeps repainting meanwhile, but user input waits
// until the calling handler returns.
void waitFor(QNetworkReply& reply, const RedirectRule& allowed)
{
    QUrl current = reply.url();
    QObject::connect(&reply, &QNetworkReply::redirected, &reply, [&](const QUrl& to) {
        const QUrl target = current.resolved(to);
        if (allowed(current, target)) {
            current = target;
            emit reply.redirectAllowed();
        } else {
            reply.abort();
        }
    });
    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

std::optional<QByteArray> serviceExchange(const Service& service, const QUrl& url,
                                          const std::optional<QByteArray>& formBody)
{
    const Manager manager = freshManager();
    QNetworkRequest request = baseRequest(url, service.noDataLimitMs);
    for (const auto& [name, value] : service.headers)
        request.setRawHeader(name, value);
    askForPlainBodies(request);
    if (formBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));

    const Reply reply(formBody ? manager->post(request, *formBody) : manager->get(request));
    waitFor(*reply, sameOrigin);
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !(statusOf(*reply) != 0 && isStatusError(error)))
        return std::nullopt;
    return reply->readAll();
}

bool mediaExchange(const QUrl& url, QIODevice& sink, int noDataLimitMs)
{
    if (!url.isValid() || !isWebScheme(url))
        return false;

    const Manager manager = freshManager();
    QNetworkRequest request = baseRequest(url, noDataLimitMs);
    askForPlainBodies(request);
    const Reply reply(manager->get(request));
    reply->setReadBufferSize(kReadBufferBytes);

    bool writeFailed = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        const int status = statusOf(*reply);
        if (status >= 300 && status < 400) {
            reply->readAll();  // the body of a redirect is not the media
            return;
        }
        if (status < 200 || status >= 300) {
            reply->abort();
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (sink.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    waitFor(*reply, [](const QUrl& from, const QUrl& to) {
        const bool downgrade = from.scheme().toLower() == QLatin1String("https")
            && to.scheme().toLower() == QLatin1String("http");
        return isWebScheme(to) && !downgrade;
    });
    const int status = statusOf(*reply);
    if (writeFailed || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        return false;
    const QByteArray rest = reply->readAll();
    return sink.write(rest) == rest.size();
}

}  // namespace service
