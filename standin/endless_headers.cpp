// SPDX-License-Identifier: MIT
#include "endless_headers.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace standin {

void sendEndlessHeaders(int fd, const std::atomic<bool>& stopping)
{
    // Lines of a plausible size, so a client that bounds one field but not their number
    // still sees an endless block.
    const std::string filler = "X-Filler: " + std::string(1000, 'x') + "\r\n";
    const std::string status = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    const char* data = status.data();
    size_t left = status.size();
    // Endless for any client that waits on it (the header waits the tests set are far
    // shorter), yet a test server's loop ends by itself: a client's network thread left
    // reading the block is then free again before its process ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!stopping && std::chrono::steady_clock::now() < until) {
        // A client that stops reading leaves the socket full: the stop is still seen.
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready < 0 || (ready > 0 && (entry.revents & (POLLERR | POLLHUP))))
            return;
        if (ready == 0)
            continue;
        const ssize_t put = ::send(fd, data, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (put <= 0)
            return;
        data += put;
        left -= static_cast<size_t>(put);
        if (left == 0) {
            data = filler.data();
            left = filler.size();
        }
    }
}

}  // namespace standin
