// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdio>
#include <functional>

namespace cli {

// Writes the text as UTF-8 and flushes it. A write that fails (a full disk, a closed
// terminal) is remembered: false then, and the handler set by whenOutputFails is called once,
// on the event loop.
bool writeText(FILE* stream, const QString& text);

// The first failed write to standard output or error, as one line; empty while all went well.
QString outputFailure();

// Called once, from the event loop, after the first failed write.
void whenOutputFails(std::function<void()> handler);

// Qt's messages (the songdl.* log categories of -v among them) go to standard error made
// terminal-safe, and a failure to write them counts like any other.
void sendMessagesToStderr();

// JSON text with every character a terminal might act on (DEL, C1 controls, line and
// paragraph separators, direction controls) written as a \u escape: the same JSON value.
QByteArray terminalSafeJson(const QByteArray& json);

}  // namespace cli
