// SPDX-License-Identifier: MIT
#pragma once

// songdl's terminal, where the systems differ: console_posix.cpp for Linux (a terminal
// speaks UTF-8 and escape codes already), console_windows.cpp for the Windows console.

namespace cli::platform {

// Held for the whole run, before anything is written: on Windows the console's code pages
// become UTF-8 (Chinese shows in a plain cmd.exe too) and its virtual-terminal mode is
// switched on for the live display; both are put back as they were when it goes.
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

private:
    unsigned int inputCodePage_ = 0;
    unsigned int outputCodePage_ = 0;
    unsigned long outputMode_ = 0;
    bool modeChanged_ = false;
};

// Whether standard output is a terminal that understands the escape codes of the live
// display (on Windows: a console in virtual-terminal mode; elsewhere not TERM=dumb, nor a
// terminal the system has no description of); redirected output is not.
bool liveDisplayPossible();

// Whether standard input and standard output are both terminals (on Windows: consoles), so
// that a question written can be answered by the one who reads it.
bool bothEndsTerminal();

struct TerminalSize {
    int columns = 80;
    int lines = 24;
};

// The size of the terminal standard output shows in, asked again at each drawing so that
// the display follows a resize; 80 by 24 when it cannot say.
TerminalSize terminalSize();

// Whether standard output and standard error lead to the same place (one terminal, one
// file, one pipe), so that a line written to both would show twice.
bool outputsAreOne();

}  // namespace cli::platform
