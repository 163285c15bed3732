// SPDX-License-Identifier: MIT
#include "base/terminal_text.h"

namespace service {

namespace {

// Sorts code points into direction controls, which reorder displayed text, and other controls,
// line separators included. Text holding them can then be printed in two ways: one drops the
// former and blanks the latter, the other spells both out as hex escapes. Both walk UTF-32, so a
// surrogate pair is tested as one character.
bool isDirectionControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool actsOnTerminal(char32_t c)
{
    return isControl(c) || isDirectionControl(c);
}

QString terminalSafe(const QString& text)
{
    std::u32string safe;
    for (const char32_t c : text.toStdU32String()) {
        if (isDirectionControl(c))
            continue;
        safe.push_back(isControl(c) ? U' ' : c);
    }
    return QString::fromStdU32String(safe);
}

QString escapedForTerminal(const QString& text)
{
    QString shown;
    for (const char32_t c : text.toStdU32String()) {
        if (!actsOnTerminal(c))
            shown += QString::fromUcs4(&c, 1);
        else if (c < 0x100)
            shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

}  // namespace service
