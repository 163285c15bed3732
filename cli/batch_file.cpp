// SPDX-License-Identifier: MIT
#include "cli/batch_file.h"

#include "cli/text.h"

#include <QFile>

#include <cstdio>

namespace cli {

BatchQueries parseBatch(const QByteArray& text, const QString& defaultKey)
{
    QList<Query> queries;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            queries.append({defaultKey, line});
            continue;
        }
        const auto key = libraryKey(line.left(tab));
        if (!key)
            return Text::tr("Line %1 of the batch: unknown library \"%2\".").arg(i + 1).arg(line.left(tab));
        queries.append({*key, line.mid(tab + 1)});
    }
    return queries;
}

BatchQueries readBatch(const QString& source, const QString& defaultKey)
{
    QFile file(source);
    const bool opened =
        source == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened)
        return Text::tr("Cannot read the batch file \"%1\": %2.").arg(source, file.errorString());
    return parseBatch(file.readAll(), defaultKey);
}

}  // namespace cli
