// SPDX-License-Identifier: MIT
#include "rules/windows_names.h"

#include <QFile>
#include <QStringList>

namespace rules {

namespace {

bool isDeviceName(QStringView word)
{
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                   QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    for (const QString& device : plain) {
        if (word.compare(device, Qt::CaseInsensitive) == 0)
            return true;
    }
    if (word.size() != 4)
        return false;
    const QStringView port = word.left(3);
    const bool numbered = port.compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0
        || port.compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0;
    const QChar number = word.at(3);
    return numbered
        && ((number >= QLatin1Char('0') && number <= QLatin1Char('9')) || number == QChar(0x00B9)
            || number == QChar(0x00B2) || number == QChar(0x00B3));
}

}  // namespace

QString windowsSafeName(const QString& name)
{
    QString safe = name;
    while (!safe.isEmpty() && (safe.back() == QLatin1Char('.') || safe.back() == QLatin1Char(' ')))
        safe.chop(1);
    if (safe.isEmpty())
        return QStringLiteral("_");
    QStringView stem = QStringView(safe).left(safe.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    if (isDeviceName(stem))
        safe.insert(stem.size(), QLatin1Char('_'));
    return safe;
}

QByteArray storedBytes(const QString& name)
{
    return kSystemRefusesWindowsNames ? name.toUtf8() : QFile::encodeName(name);
}

QString sameFileKey(const QString& path, bool windowsRules)
{
    return windowsRules ? path.toCaseFolded() : path;
}

}  // namespace rules
