// SPDX-License-Identifier: MIT
// The Windows form of cli/platform/stop_signals.h. The console calls its control handler on a
// thread of its own: Ctrl-C and Ctrl-Break count as SIGINT (exit status 130, as on Linux),
// closing the console window as a hang-up (SIGHUP's number, 1). The handler only posts the
// number to the event loop; for a closing window it then waits, since Windows ends the
// process once the handler returns (and at the latest after five seconds).
#include "platform/stop_signals.h"

#include <QPointer>

#include <mutex>

#include <windows.h>

namespace cli {

namespace {

constexpr int kInterrupt = 2;  // SIGINT
constexpr int kHangUp = 1;     // SIGHUP

// The console's control handler is a plain function Windows calls on a thread of its own:
// what it posts to has to be reachable from there, so it is kept here, under a lock.
std::mutex watcherMutex;
QPointer<QObject> watcher;  // lives on the event loop's thread; gone once its parent is
std::function<void(int)> stopCallback;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    int number = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        number = kInterrupt;
        break;
    case CTRL_CLOSE_EVENT:
        number = kHangUp;
        break;
    default:
        return FALSE;
    }
    {
        const std::lock_guard lock(watcherMutex);
        if (!watcher)
            return FALSE;
        QMetaObject::invokeMethod(
            watcher.data(), [number] { stopCallback(number); }, Qt::QueuedConnection);
    }
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);  // the process ends when the run has cleaned up and returns from main
    return TRUE;
}

}  // namespace

void watchStopSignals(QObject* parent, std::function<void(int)> onStop)
{
    {
        const std::lock_guard lock(watcherMutex);
        watcher = new QObject(parent);
        stopCallback = std::move(onStop);
    }
    QObject::connect(watcher.data(), &QObject::destroyed, [] {
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        const std::lock_guard lock(watcherMutex);
        stopCallback = nullptr;
    });
    // A program started in a new process group has Ctrl-C switched off; it is wanted here.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace cli
