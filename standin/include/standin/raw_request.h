// SPDX-License-Identifier: MIT
// Reading one HTTP request off a plain socket, byte for byte: shared by the stand-in's raw
// listener and the tests' raw server, which both answer below any HTTP library.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>

namespace standin {

// Waits up to ms (without end when ms < 0) for fd to be readable; false on timeout, error or stop.
inline bool waitReadable(int fd, int ms, const std::atomic<bool>& stopping)
{
    for (int waited = 0; (ms < 0 || waited < ms) && !stopping; waited += 50) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready != 0)
            return ready > 0;
    }
    return false;
}

// The Content-Length a request head declares; 0 when it declares none.
inline std::size_t declaredLength(std::string head)
{
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string name = "\r\ncontent-length:";
    const std::size_t at = head.find(name);
    return at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + name.size(), nullptr, 10);
}

// One request's exact bytes: its head and as much body as its Content-Length declares. Empty
// when the client leaves first, a wait passes waitMs (see waitReadable) or the head passes maxHead.
inline std::string readRawRequest(int fd, const std::atomic<bool>& stopping, int waitMs, std::size_t maxHead)
{
    std::string request;
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    const auto complete = [&] {
        return headEnd != std::string::npos
            && request.size() >= headEnd + 4 + declaredLength(request.substr(0, headEnd));
    };
    while (!complete()) {
        if ((headEnd == std::string::npos && request.size() > maxHead) || !waitReadable(fd, waitMs, stopping))
            return {};
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return {};
        request.append(buffer, static_cast<std::size_t>(got));
        headEnd = request.find("\r\n\r\n");
    }
    return request;
}

}  // namespace standin
