// SPDX-License-Identifier: MIT
#include "cli/display_width.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>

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

// wcwidth gives -1 for what it cannot print; such a character still takes a column.
int columns(char32_t c)
{
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    return width < 0 ? 1 : width;
}

}  // namespace

bool actsOnTerminal(char32_t c)
{
    return isControl(c) || isDirectionControl(c);
}

void useUtf8CharacterWidths()
{
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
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
    const std::wstring wide = text.toStdWString();
    const int width = ::wcswidth(wide.c_str(), wide.size());
    if (width >= 0)
        return width;
    int sum = 0;
    for (const char32_t c : text.toStdU32String())
        sum += columns(c);
    return sum;
}

QString fitWidth(const QString& text, int width)
{
    if (displayWidth(text) <= width)
        return text;
    std::u32string kept;
    int used = 0;
    for (const char32_t c : text.toStdU32String()) {
        if (used + columns(c) > width - 1)
            break;
        used += columns(c);
        kept.push_back(c);
    }
    return QString::fromStdU32String(kept) + QStringLiteral("…");
}

}  // namespace cli
