// SPDX-License-Identifier: MIT
#include "display_width.h"
#include "platform/char_width.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>

namespace cli {

void useUtf8CharacterWidths()
{
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

namespace platform {

// wcwidth gives -1 for what it cannot print; such a character still takes a column.
int characterColumns(char32_t c)
{
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    return width < 0 ? 1 : width;
}

}  // namespace platform

}  // namespace cli
