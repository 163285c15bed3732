// SPDX-License-Identifier: MIT
#pragma once

#include "options.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// Text wrapped to lines of at most width columns (a Chinese character taking two): broken at
// spaces, and between Chinese characters, which have none; every line starts with indent
// spaces, the first with firstIndent (the caller may have written that much already).
QStringList wrappedLines(const QString& text, int width, int indent, int firstIndent);

// songdl --help (no command), or one command's help with its options only, in lines of at
// most width columns.
QString helpText(std::optional<Command> command, int width);

}  // namespace cli
