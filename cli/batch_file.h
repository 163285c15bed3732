// SPDX-License-Identifier: MIT
#pragma once

#include "cli/options.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <variant>

namespace cli {

// The queries of a batch file, or the one-line reason it cannot be used.
using BatchQueries = std::variant<QList<Query>, QString>;

// One query a line, optionally "LIBRARY<TAB>QUERY"; blank lines and lines starting with #
// are skipped; lines without a library use defaultKey. A line's end (LF or CR LF) is not
// part of its query.
BatchQueries parseBatch(const QByteArray& text, const QString& defaultKey);

// Reads the file, or standard input for "-".
BatchQueries readBatch(const QString& source, const QString& defaultKey);

}  // namespace cli
