// SPDX-License-Identifier: MIT
#pragma once

#include "platform/input_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace cli {

// How get's question ended.
struct RowChoice {
    QList<int> rows;  // the rows to fetch; empty when nothing is to be fetched
    QString error;    // the system's words when standard input could not be read
};

// Shows a table of songs on the terminal and asks which of its rows to fetch, reading the
// answer from standard input without holding up the event loop (platform::InputReader), a
// line at a time, until one is a list of rows of the table, "q" or the end of the input. A
// wrong answer says why in one line, and the question is asked again. Knows nothing of how
// the table was made: its text and how many rows it has.
class RowPrompt {
public:
    RowPrompt(QString table, int rowCount, std::function<void(const RowChoice&)> chosen);
    RowPrompt(const RowPrompt&) = delete;
    RowPrompt& operator=(const RowPrompt&) = delete;

    void start();  // writes the table and the question, and waits for the answer
    void stop();   // reads no more; chosen is not called

private:
    void take(const platform::InputReader::Piece& piece);
    void answerLines();
    void finish(const RowChoice& choice);

    platform::InputReader reader_;
    QString table_;
    int rowCount_;
    std::function<void(const RowChoice&)> chosen_;
    QByteArray line_;          // of the line being typed, at most its first kLongestRowAnswer + 1 bytes
    QList<QByteArray> lines_;  // whole lines read and not yet answered
    bool ended_ = false;
    QString error_;
    bool done_ = false;
};

}  // namespace cli
