// SPDX-License-Identifier: MIT
#include "service/blocking_wait.h"

#include "service/track_job.h"

#include <algorithm>
#include <vector>

namespace service {

namespace {

// The waits running now, innermost last; all on the thread of the event loop.
std::vector<BlockingWait*>& running()
{
    static std::vector<BlockingWait*> waits;
    return waits;
}

bool inputGuarded = false;

}  // namespace

BlockingWait::BlockingWait(std::function<void()> abort) : abort_(std::move(abort))
{
    running().push_back(this);
}

BlockingWait::~BlockingWait()
{
    auto& waits = running();
    // Removes by address, not from the back, so waits need not end in the reverse of the order
    // they began.
    waits.erase(std::remove(waits.begin(), waits.end(), this), waits.end());
}

void BlockingWait::exec()
{
    // QEventLoop forgets a quit() made before exec(), so without this flag a wait that had already
    // ended would block. The guard is read once here: changing it does not affect a loop already
    // running.
    if (!quit_)
        loop_.exec(inputGuarded ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void BlockingWait::quit()
{
    quit_ = true;
    loop_.quit();
}

void setInputGuarded(bool guarded)
{
    inputGuarded = guarded;
}

void abortBlockingWait()
{
    // Walks a copy, outermost wait first, because an abort function that begins or ends a wait
    // changes the list itself.
    const std::vector<BlockingWait*> waits = running();
    for (BlockingWait* wait : waits) {
        if (wait->abort_)
            wait->abort_();
    }
}

}  // namespace service
