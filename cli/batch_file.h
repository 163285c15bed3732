// SPDX-License-Identifier: MIT
#pragma once

#include "options.h"
#include "platform/input_reader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace cli {

// One line of a batch: a query, nothing (a blank line, a # comment), or the one-line reason
// it cannot be used. A query is a line of UTF-8, or LIBRARY<TAB>QUERY where LIBRARY may be
// "all" or a list (parseLibraries); lines without one use defaultKeys. The line's end (LF or
// CR LF) is not part of it.
//
// A problem with a line number is that line's alone (an unknown library, bytes that are not
// UTF-8, a line over 64 KiB): the batch goes on after it. One without (the input cannot be
// read) ends the batch.
struct BatchLine {
    std::optional<Query> query{};
    QString problem{};  // a sentence that names the line
    int line = 0;       // the line the problem is in; 0 when the problem ends the batch
    QString cause{};    // the problem's keyword, for JSON: "unknown-library", "not-utf8", "line-too-long"
};
BatchLine parseBatchLine(const QByteArray& line, int number, const QStringList& defaultKeys);

// A batch file, or standard input, read a piece at a time (platform::InputReader), and only
// while lines are wanted: a slow producer sees its lines fetched as they come, and endless
// input is read no faster than it is fetched.
class BatchInput {
public:
    BatchInput() = default;
    BatchInput(const BatchInput&) = delete;
    BatchInput& operator=(const BatchInput&) = delete;

    // The file of that name (its bytes as localBytes gives them; a FIFO is read as it comes),
    // or standard input for "-"; the reason when it cannot be read or is no list (a device).
    std::optional<QString> open(const QString& source, const QStringList& defaultKeys);
    // The next line's outcome: a query, a problem, or nothing yet. When nothing is ready the
    // input is watched, and onReadable is called (on the event loop) once more has come.
    std::optional<BatchLine> next();
    bool atEnd() const { return ended_ && from_ >= pending_.size() && readError_.isEmpty(); }
    void stop();  // reads nothing more

    std::function<void()> onReadable;

private:
    // Reading lines, or passing over the rest of one longer than the limit up to its end.
    enum class LineState { Reading, PassingLongLine };

    void take(const platform::InputReader::Piece& piece);
    bool passLongLine();                   // true once the long line's end is passed
    std::optional<BatchLine> waitOrEnd();  // nothing more is ready: asks for more, or ends
    BatchLine tooLong();                   // the next line's failure

    platform::InputReader reader_;
    QStringList defaultKeys_;
    QString source_;      // as messages show it
    QByteArray pending_;  // read and not yet taken, from from_ on
    qsizetype from_ = 0;
    int lineNumber_ = 0;
    LineState state_ = LineState::Reading;
    bool ended_ = false;
    QString readError_;
};

}  // namespace cli
