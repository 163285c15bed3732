// SPDX-License-Identifier: MIT
#include "platform/stop_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// A signal handler is a plain function that may use nothing but async-signal-safe calls: the
// pipe it writes to has to be a global. Made once for the process; the watcher reads it.
int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int number)
{
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void watchStopSignals(QObject* parent, std::function<void(int)> onStop)
{
    // A file-size limit fails the one track being written (EFBIG) instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that has gone (`songdl ... | head -1`) is seen as EPIPE on the next write, which
    // stops the run the way a stop signal does: tracks under way end as stopped, not cut off.
    std::signal(SIGPIPE, SIG_IGN);
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [onStop = std::move(onStop)] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            onStop(byte);
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(number, &action, nullptr);
}

}  // namespace cli
