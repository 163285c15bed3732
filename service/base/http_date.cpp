// SPDX-License-Identifier: MIT
#include "base/http_date.h"

#include <QLocale>
#include <QTimeZone>

namespace service {

QDateTime httpDate(const QByteArray& value)
{
    const QString text = QString::fromLatin1(value.trimmed());
    if (text.isEmpty())
        return {};
    // Qt's RFC 2822 reading takes the usual form; the C locale's reading of the exact form is
    // the fallback for what it does not.
    QDateTime when = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!when.isValid()) {
        when = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        if (when.isValid())
            when = QDateTime(when.date(), when.time(), QTimeZone::utc());
    }
    return when.isValid() ? when.toUTC() : QDateTime();
}

}  // namespace service
