// SPDX-License-Identifier: MIT
// The raw listener: reads one request a connection and answers it byte by byte.

#include "raw_listener.h"

#include "audio_files.h"
#include "faults.h"
#include "media_bytes.h"
#include "raw_answers.h"
#include "raw_request.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace standin {

namespace {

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
    const RawExchange exchange{fd, request, body, stopping};
    if (kind == "whole")
        return sendWholeBody(exchange);
    fault->raw(exchange);
}

void serveClient(RawListener& listener, int fd)
{
    httplib::Request request;
    if (readRequest(fd, listener.stopping, request)) {
        logRequest(*listener.log, "raw", request);
        answer(fd, request, listener.stopping);
    }
    ::close(fd);
}

void acceptClients(RawListener& listener)
{
    while (!listener.stopping) {
        if (!waitReadable(listener.socket, 200, listener.stopping))
            continue;
        const int fd = ::accept(listener.socket, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Each answer goes out in several writes: none may wait for the client's delayed acknowledgement.
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        const std::lock_guard<std::mutex> lock(listener.mutex);
        listener.connections.emplace_back([&listener, fd] { serveClient(listener, fd); });
    }
}

}  // namespace

bool startRawListener(RawListener& listener, RequestLog& log)
{
    listener.log = &log;
    listener.socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener.socket < 0 || ::bind(listener.socket, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener.socket, 16) != 0
        || ::getsockname(listener.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    listener.port = ntohs(address.sin_port);
    listener.acceptor = std::thread([&listener] { acceptClients(listener); });
    return true;
}

void stopRawListener(RawListener& listener)
{
    listener.stopping = true;
    if (listener.acceptor.joinable())
        listener.acceptor.join();
    for (std::thread& connection : listener.connections)
        connection.join();
    if (listener.socket >= 0)
        ::close(listener.socket);
}

}  // namespace standin
