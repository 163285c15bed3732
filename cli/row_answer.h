// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace cli {

// What a line typed at get's question means, for a table of rowCount rows (1 or more).
struct RowAnswer {
    enum class Kind { Rows, Quit, Malformed, NotInTable };
    Kind kind = Kind::Malformed;
    QList<int> rows;  // Rows: ascending, no repeats
    QString problem;  // Malformed, NotInTable: one line saying why, for the terminal
};

// The longest answer read: a longer line is malformed (and only its start is kept meanwhile).
constexpr qsizetype kLongestRowAnswer = 1024;

// The line as typed, without its line feed: spaces around it and around the numbers are
// ignored; empty is row 0, "q" quits, otherwise a list like 0,2-4 of rows of the table.
// Bytes that are not UTF-8, or more than kLongestRowAnswer of them, are a malformed answer.
RowAnswer readRowAnswer(const QByteArray& line, int rowCount);

// The question itself, ending in a space and no line feed.
QString rowQuestion();

}  // namespace cli
