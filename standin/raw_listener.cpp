// The raw listener: reads one request a connection and answers it byte by byte.

#include "raw_listener.h"

#include "media_bytes.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <chrono>
#include <sstream>
#include <string>

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr auto kTricklePause = std::chrono::milliseconds(400);
constexpr size_t kTricklePieces = 8;
constexpr int kStallLimitMs = 20'000;
constexpr auto kSlowBytePause = std::chrono::seconds(3);

// Waits up to ms for the socket to be readable; false on timeout, error or stop.
bool readable(int fd, int ms, const std::atomic<bool>& stopping)
{
    for (int waited = 0; waited < ms && !stopping; waited += 50) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready != 0)
            return ready > 0;
    }
    return false;
}

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool sendAll(int fd, const std::string& bytes)
{
    return sendAll(fd, bytes.data(), bytes.size());
}

// The request's head, parsed into what the request log records; false when none came.
bool readRequest(int fd, const std::atomic<bool>& stopping, httplib::Request& request)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxHead || !readable(fd, 5000, stopping))
            return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        head.append(buffer, static_cast<size_t>(got));
    }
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

std::string head(int status, const char* reason, size_t length, const char* type, const std::string& extra = {})
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type
           + "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

// The body's validators: an ETag, except for the resume kind that offers Last-Modified alone.
std::string validators(const std::string& kind, const std::string& body)
{
    const std::string lastModified = "Last-Modified: Tue, 15 Nov 1994 12:45:26 GMT\r\n";
    if (kind == "resume-lastmod")
        return lastModified;
    return "ETag: \"" + std::to_string(standin_detail::fnv1a(body)) + "\"\r\n" + lastModified;
}

// The first byte a "Range: bytes=N-" asks for, when the request has one whose If-Range (if
// any) names this body; otherwise the whole body is wanted.
size_t rangeStart(const httplib::Request& request, const std::string& kind, const std::string& body)
{
    const std::string range = request.get_header_value("Range");
    const std::string prefix = "bytes=";
    if (range.rfind(prefix, 0) != 0 || range.back() != '-')
        return 0;
    if (request.has_header("If-Range")) {
        const std::string wanted = request.get_header_value("If-Range");
        if (validators(kind, body).find(": " + wanted + "\r\n") == std::string::npos)
            return 0;
    }
    return std::strtoull(range.c_str() + prefix.size(), nullptr, 10);
}

// The resume kinds: a request without Range gets half the body and a closed connection; one
// with Range gets what the kind says (see faults.h).
void answerResume(int fd, const httplib::Request& request, const std::string& kind, const std::string& body)
{
    const std::string tags = validators(kind, body);
    const size_t start = std::min(rangeStart(request, kind, body), body.size());
    const bool ranged = request.has_header("Range");
    if (!ranged || kind == "resume-never") {
        if (start == 0) {
            sendAll(fd, head(200, "OK", body.size(), "application/octet-stream", tags));
            sendAll(fd, body.data(), body.size() / 2);
            return;
        }
    }
    if (kind == "resume-ignored" || start == 0) {
        sendAll(fd, head(200, "OK", body.size(), "application/octet-stream", tags) + body);
        return;
    }
    const size_t wrongStart = kind == "resume-wrong" ? start - 1 : start;
    const std::string rest = body.substr(wrongStart);
    const std::string contentRange = "Content-Range: bytes " + std::to_string(wrongStart) + "-"
                                     + std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
    sendAll(fd, head(206, "Partial Content", rest.size(), "application/octet-stream", tags + contentRange));
    // resume-never breaks every time: half of what is left, then closed.
    sendAll(fd, rest.data(), kind == "resume-never" ? std::max<size_t>(1, rest.size() / 2) : rest.size());
}

// No Content-Length: the body ends with the connection, closed in order or reset. The
// orderly kind honours "Range: bytes=N-" (416 past the end, else a 206 with the rest).
void answerWithoutLength(int fd, const httplib::Request& request, const std::string& kind, const std::string& body)
{
    const size_t start = rangeStart(request, kind, body);
    if (kind == "nolength-close" && start >= body.size()) {
        sendAll(fd, head(416, "Range Not Satisfiable", 0, "text/plain",
                         "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n"));
        return;
    }
    if (kind == "nolength-close" && start > 0) {
        sendAll(fd, head(206, "Partial Content", body.size() - start, "application/octet-stream",
                         "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(body.size() - 1) + "/"
                             + std::to_string(body.size()) + "\r\n")
                        + body.substr(start));
        return;
    }
    sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
    if (kind == "nolength-close") {
        sendAll(fd, body);
        ::shutdown(fd, SHUT_WR);
        return;
    }
    sendAll(fd, body.data(), body.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

// Half the body, then a TCP reset instead of the rest: a zero linger turns close into RST.
void resetMidBody(int fd, const std::string& body)
{
    sendAll(fd, head(200, "OK", body.size(), "application/octet-stream"));
    sendAll(fd, body.data(), body.size() / 2);
    linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

// Waits for span; false when the client hung up meanwhile.
bool readableOrQuiet(int fd, std::chrono::milliseconds span, const std::atomic<bool>& stopping)
{
    char buffer[4096];
    for (auto waited = std::chrono::milliseconds(0); waited < span && !stopping; waited += std::chrono::milliseconds(50)) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 50) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return false;
    }
    return true;
}

// Stays silent until the client hangs up (its read gives 0) or the stand-in stops.
void waitForHangUp(int fd, const std::atomic<bool>& stopping)
{
    char buffer[4096];
    for (int waited = 0; waited < kStallLimitMs && !stopping; waited += 50) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 50) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

void answer(int fd, const httplib::Request& request, const std::atomic<bool>& stopping)
{
    // /raw/<kind>/<mid>/<format>
    std::istringstream parts(request.path);
    std::string empty, raw, kind, mid, format;
    std::getline(parts, empty, '/');
    std::getline(parts, raw, '/');
    std::getline(parts, kind, '/');
    std::getline(parts, mid, '/');
    std::getline(parts, format, '/');
    const bool resume = kind.rfind("resume-", 0) == 0;
    const bool known = kind == "whole" || kind == "cut" || kind == "reset" || kind == "stall" || kind == "trickle"
                       || kind == "slow" || kind == "nolength-close" || kind == "nolength-reset" || resume;
    if (request.method != "GET" || raw != "raw" || !known || mid.empty() || format.empty()) {
        sendAll(fd, head(404, "Not Found", 10, "text/plain") + "not found\n");
        return;
    }
    const std::string body = mediaBytes(mid, format);
    if (kind == "reset")
        return resetMidBody(fd, body);
    if (resume)
        return answerResume(fd, request, kind, body);
    if (kind == "nolength-close" || kind == "nolength-reset")
        return answerWithoutLength(fd, request, kind, body);
    sendAll(fd, head(200, "OK", body.size(), "application/octet-stream"));
    if (kind == "whole")
        sendAll(fd, body);
    else if (kind == "cut")
        sendAll(fd, body.data(), body.size() / 2);
    else if (kind == "slow") {
        // One byte every few seconds: no no-data limit ends it, only the client leaving.
        for (size_t sent = 0; sent < body.size() && !stopping; ++sent) {
            if (!sendAll(fd, body.data() + sent, 1) || !readableOrQuiet(fd, kSlowBytePause, stopping))
                return;
        }
    } else if (kind == "stall") {
        sendAll(fd, body.data(), body.size() / 2);
        waitForHangUp(fd, stopping);
    } else {  // trickle
        const size_t piece = (body.size() + kTricklePieces - 1) / kTricklePieces;
        for (size_t sent = 0; sent < body.size() && !stopping; sent += piece) {
            if (sent > 0)
                std::this_thread::sleep_for(kTricklePause);
            if (!sendAll(fd, body.data() + sent, std::min(piece, body.size() - sent)))
                return;
        }
    }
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
        if (!readable(listener.socket, 200, listener.stopping))
            continue;
        const int fd = ::accept(listener.socket, nullptr, nullptr);
        if (fd < 0)
            continue;
        const std::lock_guard<std::mutex> lock(listener.mutex);
        listener.connections.emplace_back([&listener, fd] { serveClient(listener, fd); });
    }
}

} // namespace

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
