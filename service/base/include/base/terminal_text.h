// SPDX-License-Identifier: MIT
#pragma once

// Text from outside (the service, a settings file) made safe for a terminal, for every program
// that prints it: songdl's lines and the window's settings messages on stderr.

#include <QString>

namespace service {

// Control characters (escape sequences, line breaks) become spaces, direction overrides and
// isolates are dropped.
QString terminalSafe(const QString& text);

// A control character or a direction control: what terminalSafe turns into a space or drops.
bool actsOnTerminal(char32_t c);

// A value quoted in a message, where the user must see what the file holds: each character a
// terminal would act on is written out as an escape (\x1b, \u202e) instead.
QString escapedForTerminal(const QString& text);

}  // namespace service
