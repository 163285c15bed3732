// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli::platform {

namespace {

// The terminal description ncurses would find for the name (terminfo(5)).
bool hasTerminalDescription(const QByteArray& name)
{
    QStringList folders;
    const QString home = qEnvironmentVariable("HOME");
    // Without HOME the second entry stays empty and is skipped below, rather than becoming
    // /.terminfo at the root.
    for (const QString& folder :
         {qEnvironmentVariable("TERMINFO"), home.isEmpty() ? QString() : home + QStringLiteral("/.terminfo")})
        folders << folder;
    folders << qEnvironmentVariable("TERMINFO_DIRS").split(QLatin1Char(':'));
    folders << QStringLiteral("/etc/terminfo") << QStringLiteral("/lib/terminfo")
            << QStringLiteral("/usr/share/terminfo");
    const QString file = QString::fromLocal8Bit(name);
    for (const QString& folder : folders) {
        // A description lies under the name's first letter or that letter's code in hex: xterm is
        // looked for as x/xterm and 78/xterm. An unset variable leaves an empty folder, which
        // would otherwise give a path from the root.
        if (!folder.isEmpty()
            && (QFileInfo::exists(folder + QLatin1Char('/') + file.left(1) + QLatin1Char('/') + file)
                || QFileInfo::exists(QStringLiteral("%1/%2/%3").arg(folder).arg(int(name.at(0)), 2, 16).arg(file))))
            return true;
    }
    return false;
}

}  // namespace

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

bool liveDisplayPossible()
{
    const QByteArray term = qgetenv("TERM");
    // The order matters: hasTerminalDescription reads the name's first byte, so an empty TERM must
    // be refused before it. A slash would make the name a path of its own.
    return ::isatty(STDOUT_FILENO) && !term.isEmpty() && term != "dumb" && !term.contains('/')
        && hasTerminalDescription(term);
}

bool bothEndsTerminal()
{
    return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

TerminalSize terminalSize()
{
    winsize size{};
    TerminalSize terminal;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        // Each dimension is taken separately, so a terminal reporting 0 columns and 50 rows gives
        // 80 by 50.
        if (size.ws_col > 0)
            terminal.columns = size.ws_col;
        if (size.ws_row > 0)
            terminal.lines = size.ws_row;
    }
    return terminal;
}

bool outputsAreOne()
{
    // The same terminal is one device node, the same file or pipe one inode.
    struct stat out { };
    struct stat err { };
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match.
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace cli::platform
