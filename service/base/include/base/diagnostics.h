// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayList>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

class QElapsedTimer;
class QNetworkReply;

namespace service {

// Diagnostics for developers and users, off unless switched on (QT_LOGGING_RULES="songdl.*=true",
// or songdl -v). Every message is at debug level. None holds a header value, the Cookie, the
// token, a form body or an address's query.
Q_DECLARE_LOGGING_CATEGORY(lcExchange)  // songdl.exchange: one line for each HTTP exchange
Q_DECLARE_LOGGING_CATEGORY(lcDownload)  // songdl.download: the steps of a track, and why one failed

// An address as a log may show it: without user info, query or fragment (a media address's
// query may hold a signed key, a service address's the library key).
QString loggedAddress(const QUrl& url);

// Qt's error text of a reply, with every address in it shortened like loggedAddress and each
// of hidden (values the exchange sent) taken out; empty when there was no error.
QString loggedError(const QNetworkReply& reply, const QByteArrayList& hidden = {});

// One line for an ended exchange: method, address asked (and where a redirect led), status,
// body bytes received, duration and Qt's error text.
void logExchange(const char* method, const QUrl& asked, const QNetworkReply& reply, qint64 bytes,
                 const QElapsedTimer& timer, const QByteArrayList& hidden = {});

}  // namespace service
