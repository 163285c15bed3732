// SPDX-License-Identifier: MIT
#pragma once

#include "rules/answers.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cli {

// The songs as a table of index, title, singer and album with a heading line, each column
// padded to its widest cell by display width; every line ends in a line feed.
QString searchTable(const QList<answers::SearchSong>& songs);

// One song as a JSON line: index, title, singer, album, id.
QByteArray songJsonLine(int index, const answers::SearchSong& song);

}  // namespace cli
