// SPDX-License-Identifier: MIT
#include "base/network.h"

#include "base/diagnostics.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>

#include <memory>
#include <utility>

namespace service {

namespace {

constexpr char kManagerName[] = "songdl-network-manager";

std::function<void(QNetworkAccessManager&)>& managerSetup()
{
    static std::function<void(QNetworkAccessManager&)> setup;
    return setup;
}

}  // namespace

QNetworkAccessManager& networkManager()
{
    // The application object owns the manager and is where it is found again: it lives
    // exactly as long as the run (its HTTP thread stops before the process ends), and a test
    // or program that makes a second application object gets a new one. Every job of the
    // core, whoever made it, shares it without each caller handing it down.
    QCoreApplication* const app = QCoreApplication::instance();
    if (auto* manager = app->findChild<QNetworkAccessManager*>(QLatin1String(kManagerName), Qt::FindDirectChildrenOnly))
        return *manager;
    auto* manager = new QNetworkAccessManager(app);
    manager->setObjectName(QLatin1String(kManagerName));
    if (managerSetup())
        managerSetup()(*manager);
    return *manager;
}

void setUpEachManager(std::function<void(QNetworkAccessManager&)> setup)
{
    managerSetup() = std::move(setup);
    if (QCoreApplication* const app = QCoreApplication::instance()) {
        if (auto* manager =
                app->findChild<QNetworkAccessManager*>(QLatin1String(kManagerName), Qt::FindDirectChildrenOnly))
            managerSetup()(*manager);
    }
}

QNetworkRequest plainRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // One exchange a connection: dropped from Qt's cache (and freed on its own thread) as
    // soon as the exchange has ended, so nothing carries over to the next. HTTP/2 would
    // share one connection among requests.
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

void finishHeaders(QNetworkRequest& request)
{
    // Qt 6.4 crashes decoding the brotli bodies of a redirect chain; with this it decodes none.
    request.setRawHeader("Accept-Encoding", "identity");
}

namespace {

// Set on a reply the header watch aborted: the wait it gave up after, in ms.
constexpr char kHeadersLateProperty[] = "songdl-headers-late-ms";

int headerWait = kHeaderWaitMs;

// Aborts the reply when an answer's header block has not ended within headerWait of the
// request leaving (or of a redirect's). Qt reads a header block byte by byte into a buffer
// with no bound in size or time and checks its limits only once the block has ended: a host
// that never ends it would have the process grow for as long as it sends. No byte of it
// reaches the reply meanwhile, so time is the one thing to bound it by.
void watchForHeaders(QNetworkReply* reply)
{
    auto* timer = new QTimer(reply);
    timer->setObjectName(QStringLiteral("songdl-header-watch"));
    timer->setSingleShot(true);
    timer->setInterval(headerWait);
    auto started = std::make_shared<bool>(false);
    const auto start = [timer, started] {
        if (!std::exchange(*started, true))
            timer->start();
    };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, timer, start);
    QObject::connect(reply, &QNetworkReply::requestSent, timer, start);
    QObject::connect(reply, &QNetworkReply::redirected, timer, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kHeadersLateProperty, headerWait);
        reply->abort();
        // The abort is queued to Qt's HTTP thread, which may never get to it: while bytes of
        // a header block keep coming, that thread can stay in its reading loop. The exchanges
        // that follow (a retry among them) go to a new manager and its own thread; the old
        // one stays the application's child until the end, so that nothing waits on it.
        if (QCoreApplication* const app = QCoreApplication::instance()) {
            if (auto* manager =
                    app->findChild<QNetworkAccessManager*>(QLatin1String(kManagerName), Qt::FindDirectChildrenOnly))
                manager->setObjectName(QStringLiteral("songdl-network-manager-retired"));
        }
    });
}

}  // namespace

void setHeaderWaitMs(int ms)
{
    headerWait = ms;
}

void watchForData(QNetworkReply* reply, int ms, std::function<void()> silent)
{
    watchForHeaders(reply);

    auto* timer = new QTimer(reply);
    timer->setObjectName(QStringLiteral("songdl-no-data-watch"));
    timer->setSingleShot(true);
    timer->setInterval(ms);
    const auto restart = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
    QObject::connect(reply, &QNetworkReply::redirected, timer, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, silent] {
        if (silent)
            silent();
        reply->abort();
    });
    // Counted from the moment the request gets a connection: Qt opens at most six to one
    // host, and a request queued behind them waits on transfers that have limits of their own.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, timer, restart);
    QObject::connect(reply, &QNetworkReply::requestSent, timer, restart);
}

void abortSoon(QNetworkReply* reply)
{
    // Only a reply still going without an error: Qt has already reported the error of one that
    // failed meanwhile (a 404 whose finished is on its way), and an abort would report a second
    // ("QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once").
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
                reply->abort();
        },
        Qt::QueuedConnection);
}

void dropReply(ReplyPtr& reply, QObject* owner)
{
    if (!reply)
        return;
    reply->disconnect(owner);
    for (const char* name : {"songdl-no-data-watch", "songdl-header-watch"}) {
        if (auto* watch = reply->findChild<QTimer*>(QLatin1String(name), Qt::FindDirectChildrenOnly)) {
            watch->stop();
            QObject::disconnect(watch, &QTimer::timeout, nullptr, nullptr);
        }
    }
    abortSoon(reply.get());
    reply.reset();  // deleted later, after the abort
}

void whenSent(QNetworkReply* reply, QObject* context, std::function<void()> sent)
{
    auto first = std::make_shared<bool>(true);
    const auto once = [first, sent] {
        if (std::exchange(*first, false))
            sent();
    };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, context, once);
    QObject::connect(reply, &QNetworkReply::requestSent, context, once);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(80) == b.port(80);
}

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool isDowngrade(const QUrl& from, const QUrl& to)
{
    return from.scheme().toLower() == QLatin1String("https") && to.scheme().toLower() == QLatin1String("http");
}

int statusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray finalHeader(const QNetworkReply& reply, const QByteArray& name)
{
    const QByteArray value = reply.rawHeader(name);
    return value.mid(value.lastIndexOf(',') + 1).trimmed();
}

qint64 declaredLength(const QNetworkReply& reply)
{
    bool ok = false;
    const qint64 length = finalHeader(reply, "Content-Length").toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

bool isRedirect(const QNetworkReply& reply)
{
    const int status = statusOf(reply);
    return status >= 300 && status < 400 && reply.hasRawHeader("Location");
}

bool isStatusError(QNetworkReply::NetworkError error)
{
    // Qt files a 400 under its protocol errors: it is an answer all the same, to be told
    // with its status, never as Qt's "server replied: Bad Request".
    return error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

QUrl asReceived(const QString& text)
{
    return QUrl(text, QUrl::TolerantMode);
}

void LaterDeleter::operator()(QObject* object) const
{
    object->deleteLater();
}

QString hostAndPort(const QUrl& url)
{
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return url.host() + QLatin1Char(':') + QString::number(port);
}

namespace {

// The proxy an exchange went through; NoProxy for a direct one.
QNetworkProxy proxyOf(const QNetworkReply& reply)
{
    const QNetworkProxyQuery query(reply.url());
    QNetworkProxyFactory* const chosen = networkManager().proxyFactory();
    const QList<QNetworkProxy> proxies =
        chosen ? chosen->queryProxy(query) : QNetworkProxyFactory::proxyForQuery(query);
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

QString proxyAddress(const QNetworkProxy& proxy)
{
    return QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port());
}

// Through an HTTP proxy, whether an answer is the proxy's own rather than one it passed on:
// a header only a proxy sends of itself (RFC 9209's Proxy-Status, Proxy-Authenticate,
// Squid's X-Squid-Error), or a Server header naming a proxy's software, as tinyproxy and
// Squid sign their own refusals (an answer they pass on keeps the origin's Server).
bool answeredByProxy(const QNetworkReply& reply, const QNetworkProxy& proxy)
{
    if (proxy.type() != QNetworkProxy::HttpProxy)
        return false;
    for (const char* name : {"Proxy-Status", "Proxy-Authenticate", "X-Squid-Error"}) {
        if (reply.hasRawHeader(name))
            return true;
    }
    const QByteArray product = reply.rawHeader("Server").split('/').first().trimmed().toLower();
    return product == "tinyproxy" || product == "squid" || product == "privoxy";
}

}  // namespace

Failure statusFailure(const QNetworkReply& reply, bool mediaHost, const QByteArrayList& hidden)
{
    // Without anything the exchange sent, then at most a line of it.
    QString phrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    for (const QByteArray& value : hidden) {
        if (!value.isEmpty())
            phrase.replace(QString::fromLatin1(value), QStringLiteral("(hidden)"));
    }
    if (const QNetworkProxy proxy = proxyOf(reply); answeredByProxy(reply, proxy))
        return {Failure::Kind::ProxyStatus, statusOf(reply), proxyAddress(proxy), phrase.left(100)};
    return {Failure::Kind::HttpStatus, statusOf(reply), mediaHost ? hostAndPort(reply.url()) : QString(),
            phrase.left(100)};
}

Failure replyFailure(const QNetworkReply& reply, bool mediaHost, const QByteArrayList& hidden)
{
    using Kind = Failure::Kind;
    const QString where = hostAndPort(reply.url());
    const QNetworkReply::NetworkError error = reply.error();
    const int status = statusOf(reply);
    if (const QVariant late = reply.property(kHeadersLateProperty); late.isValid())
        return {Kind::HeadersLate, late.toInt()};
    // Qt ends a redirect loop of its own with an interim status or an unknown error, the last
    // answer still a redirect.
    if ((status >= 100 && status < 200) || isRedirect(reply)
        || (error == QNetworkReply::UnknownNetworkError && reply.url() != reply.request().url()))
        return {Kind::RedirectLoop, 0, where};
    const bool success = status >= 200 && status < 300;
    // A 407 from a host reached directly is that host's answer, not a proxy's question.
    const bool hostsOwn407 =
        error == QNetworkReply::ProxyAuthenticationRequiredError && proxyOf(reply).type() == QNetworkProxy::NoProxy;
    if (status != 0 && !success && (error == QNetworkReply::NoError || isStatusError(error) || hostsOwn407))
        return statusFailure(reply, mediaHost, hidden);
    // Through a proxy, the connection Qt could not make is the proxy's. A SOCKS5 proxy says
    // itself when the host behind it refused or was not found (its replies 5 and 4); any
    // other failure of Qt's SOCKS5 engine (the proxy refusing the connection to itself among
    // them) reaches the reply as an unknown error.
    if (const QNetworkProxy proxy = proxyOf(reply); proxy.type() != QNetworkProxy::NoProxy) {
        const bool socks = proxy.type() == QNetworkProxy::Socks5Proxy;
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
            if (socks)
                break;
            return {Kind::ProxyRefused, 0, proxyAddress(proxy)};
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::UnknownProxyError:
            if (!socks)
                break;
            [[fallthrough]];
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return {Kind::ProxyRefused, 0, proxyAddress(proxy)};
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return {Kind::ProxyAuthentication, 0, proxyAddress(proxy)};
        default:
            break;
        }
    }
    switch (error) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::ConnectionRefusedError:
        return {Kind::ConnectionRefused, 0, where};
    case QNetworkReply::HostNotFoundError:
        return {Kind::HostNotFound, 0, reply.url().host()};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return {Kind::ConnectionClosed, 0, where};
    case QNetworkReply::SslHandshakeFailedError:
        return {Kind::TlsFailure, 0, where};
    case QNetworkReply::TooManyRedirectsError:
        return {Kind::RedirectLoop, 0, where};
    case QNetworkReply::OperationCanceledError:
        return {Kind::Aborted};
    default:
        break;
    }
    return {Kind::NetworkError, 0, where, loggedError(reply, hidden)};
}

}  // namespace service
