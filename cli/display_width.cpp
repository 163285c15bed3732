// SPDX-License-Identifier: MIT
#include "cli/display_width.h"

#include "cli/platform/char_width.h"

namespace cli {

namespace {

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

int displayWidth(const QString& text)
{
    int sum = 0;
    for (const char32_t c : text.toStdU32String())
        sum += platform::characterColumns(c);
    return sum;
}

QString fitWidth(const QString& text, int width)
{
    if (displayWidth(text) <= width)
        return text;
    std::u32string kept;
    int used = 0;
    for (const char32_t c : text.toStdU32String()) {
        if (used + platform::characterColumns(c) > width - 1)
            break;
        used += platform::characterColumns(c);
        kept.push_back(c);
    }
    return QString::fromStdU32String(kept) + QStringLiteral("…");
}

}  // namespace cli
