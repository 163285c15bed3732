// SPDX-License-Identifier: MIT
#include "cli/search_table.h"

#include "cli/display_width.h"
#include "cli/text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace cli {

namespace {

constexpr int kGap = 2;

QString padded(const QString& cell, int width)
{
    return cell + QString(width - displayWidth(cell), QLatin1Char(' '));
}

}  // namespace

QString searchTable(const QList<answers::SearchSong>& songs)
{
    QList<QStringList> lines{{Text::tr("#"), Text::tr("Title"), Text::tr("Singer"), Text::tr("Album")}};
    for (int i = 0; i < songs.size(); ++i) {
        const answers::SearchSong& song = songs.at(i);
        lines.append(
            {QString::number(i), terminalSafe(song.title), terminalSafe(song.singer), terminalSafe(song.album)});
    }
    QList<int> widths(4, 0);
    for (const QStringList& cells : lines) {
        for (int column = 0; column < 4; ++column)
            widths[column] = std::max(widths.at(column), displayWidth(cells.at(column)));
    }
    QString table;
    for (const QStringList& cells : lines) {
        QString line;
        for (int column = 0; column < 3; ++column)
            line += padded(cells.at(column), widths.at(column) + kGap);
        table += line + cells.at(3) + QLatin1Char('\n');
    }
    return table;
}

QByteArray songJsonLine(int index, const answers::SearchSong& song)
{
    const QJsonObject object{{QStringLiteral("index"), index},
                             {QStringLiteral("title"), song.title},
                             {QStringLiteral("singer"), song.singer},
                             {QStringLiteral("album"), song.album},
                             {QStringLiteral("id"), song.id}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace cli
