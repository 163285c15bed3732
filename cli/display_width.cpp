// SPDX-License-Identifier: MIT
#include "display_width.h"

#include "platform/char_width.h"

namespace cli {

// Measures text in terminal columns by summing platform::characterColumns over its code points,
// and cuts it by that same measure.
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
        // One column stays free for the "…": at width 5, three two-column characters keep two (4
        // columns) plus the mark.
        if (used + platform::characterColumns(c) > width - 1)
            break;
        used += platform::characterColumns(c);
        kept.push_back(c);
    }
    return QString::fromStdU32String(kept) + QStringLiteral("…");
}

}  // namespace cli
