// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback server for tests that keeps the exact bytes of every request it receives
// and answers each with bytes the test chooses, faults included.
class RawServer {
public:
    struct Reply {
        std::string bytes;      // sent as is: status line, headers and body
        bool holdOpen = false;  // keep the connection open afterwards until the client leaves
        int trickleMs = 0;      // when set, the body goes 8 bytes at a time with this pause between
    };
    using Responder = std::function<Reply(const std::string& request)>;

    explicit RawServer(Responder responder);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    uint16_t port() const { return port_; }
    std::string origin() const;  // "127.0.0.1:PORT"
    std::vector<std::string> requests() const;

    // A complete answer with a Content-Length.
    static Reply answer(int status, const std::string& body, const std::string& extraHeaders = {});

private:
    void serve();
    void handle(int client);

    Responder responder_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// The header lines of a raw request, in the order received (without the request line).
std::vector<std::string> headerLines(const std::string& request);
std::string bodyOf(const std::string& request);
std::string requestLine(const std::string& request);
