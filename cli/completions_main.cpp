// SPDX-License-Identifier: MIT
// Writes songdl's shell completions, or the option names and settings keys its man page must
// list, from its option table: the build makes the completion files with it, and a test compares the man
// page with what it prints.
#include "songdl/option_table.h"
#include "shell_completion.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString what = QCoreApplication::arguments().value(1);
    QString text;
    if (what == QLatin1String("bash"))
        text = cli::bashCompletion();
    else if (what == QLatin1String("zsh"))
        text = cli::zshCompletion();
    else if (what == QLatin1String("fish"))
        text = cli::fishCompletion();
    else if (what == QLatin1String("man-options"))
        text = cli::manOptionTags();
    else if (what == QLatin1String("settings-keys"))
        text = cli::settingsKeys().join(QLatin1Char('\n')) + QLatin1Char('\n');
    else {
        std::fputs("usage: songdl-completions bash|zsh|fish|man-options|settings-keys\n", stderr);
        return 2;
    }
    std::fputs(text.toUtf8().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
