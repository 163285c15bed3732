// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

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
    // songdl's log (-v) goes to stderr in UTF-8: Qt's own writes it in the ANSI code page,
    // or to the debugger when the process has no console (its output redirected by a
    // program that has none).
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const QByteArray line = (qFormatLogMessage(type, context, message) + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    });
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

bool bothEndsTerminal()
{
    // A console answers GetConsoleMode; a pipe, a file or NUL does not.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && GetConsoleMode(standardOutput(), &mode);
}

TerminalSize terminalSize()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    TerminalSize terminal;
    if (GetConsoleScreenBufferInfo(standardOutput(), &info)) {
        if (info.srWindow.Right > info.srWindow.Left)
            terminal.columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (info.srWindow.Bottom > info.srWindow.Top)
            terminal.lines = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    return terminal;
}

bool outputsAreOne()
{
    const HANDLE out = standardOutput();
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || !out || !err)
        return false;
    if (out == err)
        return true;
    const DWORD type = GetFileType(out);
    if (type != GetFileType(err))
        return false;
    // A process has one console: two console handles show in the same window.
    if (type == FILE_TYPE_CHAR) {
        DWORD mode = 0;
        return GetConsoleMode(out, &mode) && GetConsoleMode(err, &mode);
    }
    BY_HANDLE_FILE_INFORMATION outFile{};
    BY_HANDLE_FILE_INFORMATION errFile{};
    if (!GetFileInformationByHandle(out, &outFile) || !GetFileInformationByHandle(err, &errFile))
        return false;
    return outFile.dwVolumeSerialNumber == errFile.dwVolumeSerialNumber
        && outFile.nFileIndexHigh == errFile.nFileIndexHigh && outFile.nFileIndexLow == errFile.nFileIndexLow;
}

}  // namespace cli::platform
