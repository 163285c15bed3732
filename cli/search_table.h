// SPDX-License-Identifier: MIT
#pragma once

#include "rules/answers.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cli {

// One row of a search's table: a song and the library (key) that found it.
struct SearchRow {
    QString key;
    answers::SearchSong song;
};

// The rows as a table of index, title, singer and album with a heading line, each column
// padded to its widest cell by display width; every line ends in a line feed. libraryColumn:
// a column naming each row's library follows the index (a search of several libraries).
QString searchTable(const QList<SearchRow>& rows, bool libraryColumn);
// The songs of one library, without the library column.
QString searchTable(const QList<answers::SearchSong>& songs);

// One row as a JSON line: index, library (its label), title, singer, album, id.
QByteArray songJsonLine(int index, const SearchRow& row);

}  // namespace cli
