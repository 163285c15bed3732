// SPDX-License-Identifier: MIT
#pragma once

#include "base/failure.h"

#include <QByteArrayList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace service {

// The one network manager of the run: a child of the application object, made on first use
// on the calling thread and gone with that object. One manager means one HTTP thread for the
// whole run instead of one started and torn down per exchange.
QNetworkAccessManager& networkManager();
// Called on the manager there is and on every later one: one whose exchange's header block
// did not end is retired (its HTTP thread may be stuck reading it) and the next exchange
// gets a new manager, set up the same way (its proxies, for one).
void setUpEachManager(std::function<void(QNetworkAccessManager&)> setup);

// What every request shares: no cookies from or into Qt's jar, redirects only where the
// caller allows them, bodies as they are ("Accept-Encoding: identity"
// after any headers of the service), and a connection dropped after its one exchange so
// nothing carries over to the next.
QNetworkRequest plainRequest(const QUrl& url);
void finishHeaders(QNetworkRequest& request);

bool sameOrigin(const QUrl& a, const QUrl& b);
bool isWebScheme(const QUrl& url);
bool isDowngrade(const QUrl& from, const QUrl& to);
int statusOf(const QNetworkReply& reply);
// A header of the final answer. After a redirect Qt joins a header both answers sent with
// ", " (a Content-Length of "6, 11717"); the last part is the final answer's.
QByteArray finalHeader(const QNetworkReply& reply, const QByteArray& name);
// The final answer's Content-Length, or -1 without a usable one.
qint64 declaredLength(const QNetworkReply& reply);
// A redirect answer on the way, whose body is not the answer.
bool isRedirect(const QNetworkReply& reply);
// Errors Qt derives from an HTTP status alone; the exchange itself went through.
bool isStatusError(QNetworkReply::NetworkError error);

// "host:port" of an address, as failures name it.
QString hostAndPort(const QUrl& url);

// Why a reply ended with an error, from Qt's error: refused, host not found, closed, TLS, a
// redirect loop, an HTTP status (with its reason phrase, each of hidden taken out; where names
// the host when mediaHost is set) or another error with Qt's text. Aborted for a reply this
// program aborted: the caller knows why and says so itself.
Failure replyFailure(const QNetworkReply& reply, bool mediaHost, const QByteArrayList& hidden = {});
// The answer's HTTP status as a failure, whatever it is.
Failure statusFailure(const QNetworkReply& reply, bool mediaHost, const QByteArrayList& hidden = {});

// The address exactly as the service gave it, without escaping it first.
QUrl asReceived(const QString& text);

// A reply goes only once control is back in an event loop: its own signals may be on the stack.
struct LaterDeleter {
    void operator()(QObject* object) const;
};
using ReplyPtr = std::unique_ptr<QNetworkReply, LaterDeleter>;

// The longest an answer's header block may take, from the request leaving (or a redirect) to
// its end; past it the exchange fails as HeadersLate (replyFailure says so), as a broken
// connection would. Short, since it is the one bound on what Qt buffers of a block that
// never ends (tens of MB a second from a fast sender); a host that answers at all has its
// headers out long before. songdl's own tests shorten it (setHeaderWaitMs, for the process).
inline constexpr int kHeaderWaitMs = 10'000;
void setHeaderWaitMs(int ms);

// Aborts the reply once nothing has come for ms (no header, byte or redirect) since it got a
// connection, and calls silent first. Qt's own transfer timeout does not run while a
// redirected request waits. Also holds the reply to the header wait above.
void watchForData(QNetworkReply* reply, int ms, std::function<void()> silent = {});

// Aborts the reply once Qt has finished with the signal it may be in the middle of (aborting
// inside Qt's handling of an answer with an error status makes it report the error twice);
// its finished follows then as usual. The one way the core aborts a reply it still listens to.
void abortSoon(QNetworkReply* reply);
// Lets go of a reply its owner no longer wants: from here on the owner hears none of its
// signals (nor its redirect check) and its no-data watch is off; it is aborted and deleted
// once Qt has finished with the signal it may be in the middle of.
void dropReply(ReplyPtr& reply, QObject* owner);

// Calls sent once, when the request first leaves Qt's own queue: when it gets a connection, or
// is sent on one already open. Qt opens at most six connections to one host and holds the
// other requests to it until one is free.
void whenSent(QNetworkReply* reply, QObject* context, std::function<void()> sent);

// The redirects one request follows; one more is a loop. (Qt's own limit ends a loop with no
// error it names: a status of 100 or an unknown error.)
inline constexpr int kMaxRedirects = 10;

// Follows a redirect when allowed(from, to) says so and aborts the reply otherwise. allowed
// may keep state of its own (a count of hops); it is called with owner as the context, so
// dropReply(reply, owner) ends it.
template <typename Allowed>
void checkRedirects(QNetworkReply* reply, QObject* owner, Allowed allowed)
{
    auto current = std::make_shared<QUrl>(reply->url());
    QObject::connect(reply, &QNetworkReply::redirected, owner, [reply, current, allowed](const QUrl& to) mutable {
        const QUrl target = current->resolved(to);
        if (allowed(*current, target)) {
            *current = target;
            emit reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
}

}  // namespace service
