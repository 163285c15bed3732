#pragma once

#include <QEventLoop>

#include <functional>

namespace service {

// A nested event loop for the window's blocking calls: the window repaints meanwhile, but
// user input waits until the calling handler returns. While it runs, abortBlockingWait()
// (declared in track_job.h) calls its abort function.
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

}  // namespace service
