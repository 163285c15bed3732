// SPDX-License-Identifier: MIT
#pragma once

#include <QEventLoop>

#include <functional>

namespace service {

// A nested event loop for the window's blocking calls: the window repaints meanwhile, but
// user input waits until the calling handler returns (or, once setInputGuarded(true), is
// left to the window's own guard). While it runs, abortBlockingWait() (declared in
// track_job.h) calls its abort function.
class BlockingWait {
public:
    explicit BlockingWait(std::function<void()> abort);
    ~BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;

    void exec();  // returns once quit() was called, at once when it already was
    void quit();

private:
    std::function<void()> abort_;
    QEventLoop loop_;
    bool quit_ = false;

    friend void abortBlockingWait();
};

// Said by a front end that holds user input back itself while a handler runs: the waits then
// let every event through, a window manager's close request too, which Qt counts as input.
void setInputGuarded(bool guarded);

}  // namespace service
