// SPDX-License-Identifier: MIT
#include "row_prompt.h"

#include "output.h"
#include "row_answer.h"

#include <utility>

namespace cli {

RowPrompt::RowPrompt(QString table, int rowCount, std::function<void(const RowChoice&)> chosen)
    : table_(std::move(table)), rowCount_(rowCount), chosen_(std::move(chosen))
{
}

void RowPrompt::start()
{
    if (const auto problem = reader_.open(QStringLiteral("-")))
        return finish({.rows = {}, .error = problem->error});  // standard input: only the system refuses it
    reader_.onPiece = [this](const platform::InputReader::Piece& piece) { take(piece); };
    writeText(stdout, table_ + rowQuestion());
    reader_.ask();
}

void RowPrompt::stop()
{
    done_ = true;
    reader_.stop();
}

void RowPrompt::take(const platform::InputReader::Piece& piece)
{
    // Split into lines as they come; of a line, only what decides its answer is kept.
    for (const char byte : piece.bytes) {
        if (byte == '\n') {
            lines_.append(std::exchange(line_, QByteArray()));
        } else if (line_.size() <= kLongestRowAnswer) {
            line_.append(byte);
        }
    }
    ended_ = piece.ended;
    error_ = piece.error;
    answerLines();
}

void RowPrompt::answerLines()
{
    while (!done_ && !lines_.isEmpty()) {
        const RowAnswer answer = readRowAnswer(lines_.takeFirst(), rowCount_);
        switch (answer.kind) {
        case RowAnswer::Kind::Rows:
            return finish({.rows = answer.rows, .error = {}});
        case RowAnswer::Kind::Quit:
            return finish({});
        case RowAnswer::Kind::Malformed:
        case RowAnswer::Kind::NotInTable:
            writeText(stdout, answer.problem + QLatin1Char('\n') + rowQuestion());
            break;
        }
    }
    if (done_)
        return;
    if (ended_) {
        // Ctrl-D leaves the cursor after the question: the shell's prompt starts a line of its own.
        writeText(stdout, QStringLiteral("\n"));
        return finish({.rows = {}, .error = error_});
    }
    reader_.ask();
}

void RowPrompt::finish(const RowChoice& choice)
{
    stop();
    if (chosen_)
        chosen_(choice);
}

}  // namespace cli
