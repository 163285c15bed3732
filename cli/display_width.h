// SPDX-License-Identifier: MIT
#pragma once

#include "base/terminal_text.h"

#include <QString>

namespace cli {

// Makes the C library's width functions know UTF-8: the user's LC_CTYPE when it is UTF-8,
// C.UTF-8 otherwise. Our output is UTF-8 whatever the locale says. (Defined with the
// character widths in cli/platform/: Windows needs nothing here.)
void useUtf8CharacterWidths();

// Text from the service made safe for a terminal, and what it acts on: shared with the window,
// which prints its settings messages on stderr too.
using service::actsOnTerminal;
using service::terminalSafe;

// Columns the text takes on a terminal: a Chinese character takes two.
int displayWidth(const QString& text);

// The text cut at a character boundary to at most width columns, ending in "…" when cut.
QString fitWidth(const QString& text, int width);

}  // namespace cli
