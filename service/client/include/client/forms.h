// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace service {

// The form bodies the service is sent, UTF-8 percent-encoded.

// The search: w (the query as typed), p = 1, n = 20.
QByteArray searchForm(const QString& query);
// The song details: mid, the song id.
QByteArray songDetailsForm(const QString& mid);

}  // namespace service
