// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace cli {

// A name the system gives as bytes (an argument, a folder's path) kept in a QString without
// loss: valid UTF-8 is decoded, and each other byte becomes a lone surrogate U+DC80..U+DCFF,
// which no UTF-8 text can give. localBytes gives the very bytes back.
QString fromLocalBytes(const QByteArray& bytes);
QByteArray localBytes(const QString& name);

// Such a name as the user may read it: each byte that is not UTF-8 shows as U+FFFD.
QString shownName(const QString& name);

}  // namespace cli
