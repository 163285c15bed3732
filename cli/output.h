// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <functional>

namespace cli {

// Writes the text as UTF-8 and flushes it. A write that fails (a full disk, a closed
// terminal) is remembered: false then, and the running OutputWatch's handler is called once,
// on the event loop.
bool writeText(FILE* stream, const QString& text);

// The first failed write to standard output or error, as one line; empty while all went well.
QString outputFailure();

// For as long as it lives (one run): Qt's messages (the songdl.* log categories of -v among
// them) go to standard error made terminal-safe, a failure to write them counting like any
// other, and onFailure is called once, from the event loop, after the first failed write.
// Both end with the watch, so nothing calls onFailure once what it refers to has gone.
class OutputWatch {
public:
    explicit OutputWatch(std::function<void()> onFailure);
    ~OutputWatch();
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

private:
    QtMessageHandler previous_;
};

// JSON text with every character a terminal might act on (DEL, C1 controls, line and
// paragraph separators, direction controls) written as a \u escape: the same JSON value.
QByteArray terminalSafeJson(const QByteArray& json);

}  // namespace cli
