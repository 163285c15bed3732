// SPDX-License-Identifier: MIT
#include "limit_rate.h"

#include "text.h"

#include <QRegularExpression>

#include <cmath>

namespace cli {

namespace {

// 1 TiB a second: far beyond any link, and well inside the bucket's arithmetic.
constexpr double kLargestRate = 1024.0 * 1024 * 1024 * 1024;

}  // namespace

std::optional<qint64> parseRate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^(\d+(?:\.\d+)?)([kKmMgG]?)$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    const int power = unit.isEmpty() ? 0 : int(QStringLiteral("KMG").indexOf(unit)) + 1;
    const double rate = match.captured(1).toDouble() * std::pow(1024.0, power);
    if (rate > kLargestRate)
        return std::nullopt;
    // A fraction of a byte a second cannot be paced: such a rate is one byte.
    if (rate > 0 && rate < 1)
        return 1;
    return qint64(rate);
}

QString rateForms()
{
    return Text::tr("bytes a second like 500K, 2M or 100000 (0: no limit)");
}

}  // namespace cli
