// SPDX-License-Identifier: MIT
#include "row_answer.h"

#include "display_width.h"
#include "options.h"
#include "text.h"

#include <QStringDecoder>

#include <set>

namespace cli {

namespace {

// Turns one typed line into rows to fetch, a quit, or a one-line problem that RowPrompt prints
// before it asks again. Encoding and length are judged first, then the empty line and q, then the
// list itself, and last whether its rows are in the table.
constexpr int kShownColumns = 40;  // of a malformed answer, quoted back

RowAnswer malformed(const QString& typed)
{
    return {.kind = RowAnswer::Kind::Malformed,
            .rows = {},
            .problem =
                Text::tr("\"%1\" is not a list of rows like 0,2-4.").arg(fitWidth(terminalSafe(typed), kShownColumns))};
}

// "0 , 2 - 4" as "0,2-4": the spaces a hand may put around the numbers go.
QString withoutSpacesAround(const QString& text)
{
    // Only the ends of each number are trimmed: a space inside one, as in "1 2", stays for
    // parseRowRanges to judge.
    QStringList items = text.split(QLatin1Char(','));
    for (QString& item : items) {
        QStringList ends = item.split(QLatin1Char('-'));
        for (QString& end : ends)
            end = end.trimmed();
        item = ends.join(QLatin1Char('-'));
    }
    return items.join(QLatin1Char(','));
}

}  // namespace

RowAnswer readRowAnswer(const QByteArray& line, int rowCount)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString typed = QString(decoder(line)).trimmed();
    // hasError() counts only after the conversion to QString above, which does the decoding.
    // RowPrompt keeps one byte past the limit, so an overlong line still shows here.
    if (decoder.hasError() || line.size() > kLongestRowAnswer)
        return malformed(typed);
    if (typed.isEmpty())
        return {.kind = RowAnswer::Kind::Rows, .rows = {0}, .problem = {}};
    if (typed.compare(QLatin1String("q"), Qt::CaseInsensitive) == 0)
        return {.kind = RowAnswer::Kind::Quit, .rows = {}, .problem = {}};
    const auto ranges = parseRowRanges(withoutSpacesAround(typed));
    if (!ranges)
        return malformed(typed);
    // Checked before any range is counted out, so that 0-2000000000 costs nothing.
    for (const auto& [first, last] : *ranges) {
        // The message names the first missing row of the range: with 5 rows, 3-9 names row 5 and
        // 7-9 names row 7.
        if (last >= rowCount)
            return {.kind = RowAnswer::Kind::NotInTable,
                    .rows = {},
                    .problem = Text::tr("There is no row %1: the rows are 0 to %2.")
                                   .arg(std::max(first, rowCount))
                                   .arg(rowCount - 1)};
    }
    // The set sorts and drops repeats: 2-4,0,3 becomes 0, 2, 3, 4.
    std::set<int> rows;
    for (const auto& [first, last] : *ranges) {
        for (int row = first; row <= last; ++row)
            rows.insert(row);
    }
    return {.kind = RowAnswer::Kind::Rows, .rows = QList<int>(rows.begin(), rows.end()), .problem = {}};
}

QString rowQuestion()
{
    return Text::tr("Rows to fetch (e.g. 0,2-4; Enter: 0; q: quit): ");
}

}  // namespace cli
