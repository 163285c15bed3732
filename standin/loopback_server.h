// SPDX-License-Identifier: MIT
// A socket listener on 127.0.0.1 that serves each client on a thread of its own: the
// stand-in's raw port and the test proxy's answers below HTTP both run on one.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace standin {

struct LoopbackServer {
    int socket = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> clients;  // one a client, joined when the server stops
};

// Listens at a free port and calls serve with each client's connection, closed once serve
// returns. Every connection has TCP_NODELAY: the answers go out in several writes, none of
// which may wait for the client's delayed acknowledgement. False when it cannot listen.
bool startServing(LoopbackServer& server, std::function<void(int fd)> serve);
void stopServing(LoopbackServer& server);

}  // namespace standin
