// SPDX-License-Identifier: MIT
// The raw listener: reads one request a connection and answers it byte by byte.

#include "raw_listener.h"

#include "standin/audio_files.h"
#include "faults.h"
#include "standin/media_bytes.h"
#include "raw_answers.h"
#include "standin/raw_request.h"

#include <httplib.h>

#include <sstream>
#include <string>

namespace standin {

namespace {

// Answers one HTTP request per connection with media sent in the manner its path names. The head
// is parsed by hand into an httplib::Request, which is logged and then matched to the whole body
// or to a raw-media fault. The chosen sender writes straight to the socket.
constexpr size_t kMaxHead = 64 * 1024;
constexpr int kReadWaitMs = 5000;

// The request's head, parsed into what the request log records; false when none came.
bool readRequest(int fd, const std::atomic<bool>& stopping, httplib::Request& request)
{
    const std::string head = readRawRequest(fd, stopping, kReadWaitMs, kMaxHead);
    if (head.empty())
        return false;
    std::istringstream lines(head.substr(0, head.find("\r\n\r\n")));
    std::string line;
    std::getline(lines, line);
    // Extraction stops at whitespace, which includes the carriage return, so version carries none.
    std::istringstream first(line);
    first >> request.method >> request.target >> request.version;
    request.path = request.target.substr(0, request.target.find('?'));
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const size_t valueStart = line.find_first_not_of(' ', colon + 1);
        request.headers.emplace(line.substr(0, colon),
                                valueStart == std::string::npos ? std::string() : line.substr(valueStart));
    }
    return true;
}

void answer(int fd, const httplib::Request& request, const std::atomic<bool>& stopping)
{
    // /raw/<kind>/<mid>/<format>, the kind "whole" or that of a raw-port fault "media-<kind>"
    std::istringstream parts(request.path);
    // The path's leading slash makes the first piece empty: "/raw/whole/7/x" gives "", "raw",
    // "whole", "7" and "x". Pieces the path lacks stay empty and lead to the 404.
    std::string empty, raw, kind, mid, format;
    std::getline(parts, empty, '/');
    std::getline(parts, raw, '/');
    std::getline(parts, kind, '/');
    std::getline(parts, mid, '/');
    std::getline(parts, format, '/');
    const Fault* fault = findFault("media-" + kind);
    const bool known = kind == "whole" || (fault && fault->stage == Stage::RawMedia);
    if (request.method != "GET" || raw != "raw" || !known || mid.empty() || format.empty())
        return sendNotFound(fd);
    const std::string body = fault && fault->audio ? songAudio(mid, format) : mediaBytes(mid, format);
    // The exchange only refers to request and body, so the sender must be done with them before
    // this function returns.
    const RawExchange exchange{fd, request, body, stopping};
    if (kind == "whole")
        return sendWholeBody(exchange);
    fault->raw(exchange);
}

void serveClient(RawListener& listener, int fd)
{
    httplib::Request request;
    if (readRequest(fd, listener.server.stopping, request)) {
        // Logging comes before the answer, so requests that end in a 404 or a long stall are
        // recorded too.
        logRequest(*listener.log, "raw", request);
        answer(fd, request, listener.server.stopping);
    }
}

}  // namespace

bool startRawListener(RawListener& listener, RequestLog& log)
{
    // The log is set before serving starts because serveClient dereferences it; both log and
    // listener must outlive the serving.
    listener.log = &log;
    return startServing(listener.server, [&listener](int fd) { serveClient(listener, fd); });
}

void stopRawListener(RawListener& listener)
{
    stopServing(listener.server);
}

}  // namespace standin
