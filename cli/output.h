// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <functional>

namespace cli {

// Writes the text as UTF-8 and flushes it. A write that fails (a full disk, a closed
// terminal, a reader gone) is remembered: false then, and the running OutputWatch's handler
// is called once, on the event loop. Once the output is Closed, nothing is written at all.
bool writeText(FILE* stream, const QString& text);

// How the writes to standard output and error have gone. A reader that has gone (a closed
// pipe) is Closed: a stop, as SIGPIPE would be, not a failure. Anything else is Failed.
enum class OutputState { Open, Closed, Failed };
OutputState outputState();

// A run ended by a closed output exits as a shell reports one stopped by SIGPIPE (128 + 13),
// as `yes | head -1` does; the same on systems without that signal.
constexpr int kClosedOutputExit = 141;

// The first failed write to standard output or error, as one line; empty unless Failed.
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
