// SPDX-License-Identifier: MIT
#include "client/forms.h"

#include <QUrl>

namespace service {

namespace {

// Builds form bodies in which only the values are percent-encoded: a "&" typed in a query becomes
// %26 and cannot start another field, while names go out as given.
QByteArray formField(const char* name, const QString& value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

}  // namespace

QByteArray searchForm(const QString& query)
{
    return formField("w", query) + "&p=1&n=20";
}

QByteArray songDetailsForm(const QString& mid)
{
    return formField("mid", mid);
}

}  // namespace service
