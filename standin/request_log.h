// SPDX-License-Identifier: MIT
// JSONL record of every request either port receives, for tests to inspect.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
}

namespace standin {

struct RequestLog {
    std::mutex mutex;           // both servers' worker threads append
    std::FILE* file = nullptr;  // nullptr: logging is off
};

// Opens path for appending; false when it cannot be opened.
bool openRequestLog(RequestLog& log, const std::string& path);

void closeRequestLog(RequestLog& log);

// Appends one line {"port","method","target","headers","body","ms"}, flushed at once; ms is
// when the request arrived, on a steady clock, from the log's first request.
void logRequest(RequestLog& log, const char* port, const httplib::Request& request);

}  // namespace standin
