// SPDX-License-Identifier: MIT
#include "search_table.h"

#include "display_width.h"
#include "options.h"
#include "text.h"
#include "rules/rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace cli {

namespace {

// Lays out search results as an aligned text table and writes single rows as JSON lines. The
// songs-only searchTable wraps its songs in rows and hands them to the full one, which gathers all
// cells first and pads them afterwards, because a column's width is known only once every row is
// in. Titles, singers and albums pass through terminalSafe for the table but go into the JSON
// unchanged.
constexpr int kGap = 2;

QString padded(const QString& cell, int width)
{
    // The blanks are counted by display width, not by characters; a count of zero or less adds
    // none.
    return cell + QString(width - displayWidth(cell), QLatin1Char(' '));
}

}  // namespace

QString searchTable(const QList<SearchRow>& rows, bool libraryColumn)
{
    QStringList heading{Text::tr("#"), Text::tr("Title"), Text::tr("Singer"), Text::tr("Album")};
    if (libraryColumn)
        heading.insert(1, Text::tr("Library"));
    QList<QStringList> lines{heading};
    for (int i = 0; i < rows.size(); ++i) {
        const answers::SearchSong& song = rows.at(i).song;
        QStringList cells{QString::number(i), terminalSafe(song.title), terminalSafe(song.singer),
                          terminalSafe(song.album)};
        // Must mirror the heading's insertion at 1, because the loops below index every line by
        // the heading's column count.
        if (libraryColumn)
            cells.insert(1, rules::libraryLabel(rows.at(i).key));
        lines.append(cells);
    }
    const qsizetype columns = heading.size();
    QList<int> widths(columns, 0);
    for (const QStringList& cells : lines) {
        for (int column = 0; column < columns; ++column)
            widths[column] = std::max(widths.at(column), displayWidth(cells.at(column)));
    }
    QString table;
    for (const QStringList& cells : lines) {
        QString line;
        // The last column stays unpadded, so it adds no trailing blanks. A widest cell of 8 makes
        // a column of 10.
        for (int column = 0; column < columns - 1; ++column)
            line += padded(cells.at(column), widths.at(column) + kGap);
        table += line + cells.last() + QLatin1Char('\n');
    }
    return table;
}

QString searchTable(const QList<answers::SearchSong>& songs)
{
    QList<SearchRow> rows;
    // The key can stay empty, since it is read only for the library column.
    for (const answers::SearchSong& song : songs)
        rows.append({QString(), song});
    return searchTable(rows, false);
}

QByteArray songJsonLine(int index, const SearchRow& row)
{
    const answers::SearchSong& song = row.song;
    const QJsonObject object{
        {QStringLiteral("index"), index},      {QStringLiteral("library"), rules::libraryLabel(row.key)},
        {QStringLiteral("title"), song.title}, {QStringLiteral("singer"), song.singer},
        {QStringLiteral("album"), song.album}, {QStringLiteral("id"), song.id}};
    // Compact output holds no line breaks, so one object is exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace cli
