// SPDX-License-Identifier: MIT
#include "cli/platform/console.h"

#include <windows.h>

namespace cli::platform {

namespace {

HANDLE standardOutput()
{
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

}  // namespace

ConsoleSession::ConsoleSession()
{
    // Without a console (output redirected from a program without one) there is nothing to
    // set: the bytes written are UTF-8 either way.
    inputCodePage_ = GetConsoleCP();
    outputCodePage_ = GetConsoleOutputCP();
    if (outputCodePage_ != 0)
        SetConsoleOutputCP(CP_UTF8);
    if (inputCodePage_ != 0)
        SetConsoleCP(CP_UTF8);
    DWORD mode = 0;
    if (GetConsoleMode(standardOutput(), &mode)) {
        outputMode_ = mode;
        modeChanged_ = SetConsoleMode(standardOutput(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
}

ConsoleSession::~ConsoleSession()
{
    if (modeChanged_)
        SetConsoleMode(standardOutput(), outputMode_);
    if (outputCodePage_ != 0)
        SetConsoleOutputCP(outputCodePage_);
    if (inputCodePage_ != 0)
        SetConsoleCP(inputCodePage_);
}

bool liveDisplayPossible()
{
    DWORD mode = 0;
    return GetConsoleMode(standardOutput(), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int terminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(standardOutput(), &info) && info.srWindow.Right > info.srWindow.Left)
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

}  // namespace cli::platform
