// SPDX-License-Identifier: MIT
#include "base/diagnostics.h"

#include "base/network.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QRegularExpression>

namespace service {

Q_LOGGING_CATEGORY(lcExchange, "songdl.exchange", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDownload, "songdl.download", QtWarningMsg)

QString loggedAddress(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString loggedError(const QNetworkReply& reply, const QByteArrayList& hidden)
{
    if (reply.error() == QNetworkReply::NoError)
        return {};
    // Qt names the whole address in some texts ("Error transferring URL - server replied: ...").
    static const QRegularExpression address(QStringLiteral(R"(\b[A-Za-z][A-Za-z0-9+.-]*://\S+)"));
    QString text = reply.errorString();
    QString shortened;
    qsizetype from = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        shortened += text.mid(from, match.capturedStart() - from) + loggedAddress(QUrl(match.captured()));
        from = match.capturedEnd();
    }
    text = shortened + text.mid(from);
    for (const QByteArray& value : hidden) {
        if (!value.isEmpty())
            text.replace(QString::fromLatin1(value), QStringLiteral("(hidden)"));
    }
    return text;
}

void logExchange(const char* method, const QUrl& asked, const QNetworkReply& reply, qint64 bytes,
                 const QElapsedTimer& timer, const QByteArrayList& hidden)
{
    if (!lcExchange().isDebugEnabled())
        return;
    QString line = QStringLiteral("%1 %2").arg(QLatin1String(method), loggedAddress(asked));
    if (reply.url() != asked)
        line += QStringLiteral(" (redirected to %1)").arg(loggedAddress(reply.url()));
    line += QStringLiteral(": status %1, %2 bytes, %3 ms").arg(statusOf(reply)).arg(bytes).arg(timer.elapsed());
    if (const QString error = loggedError(reply, hidden); !error.isEmpty())
        line += QStringLiteral(", error: ") + error;
    qCDebug(lcExchange).noquote() << line;
}

}  // namespace service
