// SPDX-License-Identifier: MIT
#include "exit_watch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace cli {

namespace {

// Qt's own teardown takes a few milliseconds; a stuck thread would hold it for seconds.
constexpr auto kGrace = std::chrono::milliseconds(300);

}  // namespace

void endWithinGrace(int exitCode)
{
    std::thread([exitCode] {
        std::this_thread::sleep_for(kGrace);
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }).detach();
}

}  // namespace cli
