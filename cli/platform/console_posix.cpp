// SPDX-License-Identifier: MIT
#include "cli/platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli::platform {

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

bool liveDisplayPossible()
{
    return ::isatty(STDOUT_FILENO);
}

int terminalColumns()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

}  // namespace cli::platform
