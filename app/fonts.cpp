// SPDX-License-Identifier: MIT
#include "window/fonts.h"

#include <QFont>
#include <QStringList>

namespace app {

// Fills Qt's font substitution table, which Qt consults when a requested family is not installed.
// It must run before the widgets ask for these families, so run() calls it ahead of buildWindow().
void registerFontSubstitutes()
{
    // Order is preference: the first installed name wins.
    QFont::insertSubstitutions(QStringLiteral("Times"),
                               {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                                QStringLiteral("Nimbus Roman"), QStringLiteral("TeX Gyre Termes"),
                                QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                QStringLiteral("Droid Sans Fallback")});
}

}  // namespace app
