// SPDX-License-Identifier: MIT
// A small socket listener of the stand-in for media faults below HTTP: a body cut short,
// a connection reset mid-body, a stall that lasts until the client leaves, a trickle.
#pragma once

#include "request_log.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace standin {

// GET /raw/<kind>/<mid>/<format> answers mediaBytes(mid, format) as kind says: whole, or
// the raw answer of the raw-port fault "media-<kind>" (faults.h); anything else is a 404.
// Every request is logged with port "raw".
struct RawListener {
    int socket = -1;
    int port = 0;
    RequestLog* log = nullptr;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> connections;  // one a client, joined when the listener stops
};

// Listens on 127.0.0.1 at a free port; false when it cannot.
bool startRawListener(RawListener& listener, RequestLog& log);
void stopRawListener(RawListener& listener);

}  // namespace standin
