// SPDX-License-Identifier: MIT
#include "raw_server.h"

#include "standin/raw_request.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

constexpr int kNoTimeout = -1;
constexpr std::size_t kNoHeadLimit = std::string::npos;

}  // namespace

RawServer::RawServer(Responder responder) : responder_(std::move(responder))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer()
{
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string RawServer::origin() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> RawServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

RawServer::Reply RawServer::answer(int status, const std::string& body, const std::string& extraHeaders)
{
    return {"HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body,
            false};
}

void RawServer::serve()
{
    while (standin::waitReadable(listener_, kNoTimeout, stopping_)) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client >= 0) {
            handle(client);
            ::close(client);
        }
    }
}

void RawServer::handle(int client)
{
    const std::string request = standin::readRawRequest(client, stopping_, kNoTimeout, kNoHeadLimit);
    if (request.empty())
        return;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const Reply reply = responder_(request);
    const std::size_t head = std::min(reply.bytes.find("\r\n\r\n") + 4, reply.bytes.size());
    std::size_t sent = 0;
    while (sent < reply.bytes.size()) {
        std::size_t size = reply.bytes.size() - sent;
        if (reply.trickleMs > 0 && sent >= head) {
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleMs));
            size = std::min<std::size_t>(size, 8);
        } else if (reply.trickleMs > 0) {
            size = head - sent;
        }
        const ssize_t put = ::send(client, reply.bytes.data() + sent, size, MSG_NOSIGNAL);
        if (put <= 0)
            return;
        sent += static_cast<std::size_t>(put);
    }
    if (reply.holdOpen) {
        char buffer[4096];
        while (standin::waitReadable(client, kNoTimeout, stopping_) && ::recv(client, buffer, sizeof buffer, 0) > 0) { }
    }
}

std::vector<std::string> headerLines(const std::string& request)
{
    std::vector<std::string> lines;
    const std::size_t headEnd = request.find("\r\n\r\n");
    std::size_t start = request.find("\r\n");
    while (start != std::string::npos && start < headEnd) {
        start += 2;
        const std::size_t end = request.find("\r\n", start);
        lines.push_back(request.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string bodyOf(const std::string& request)
{
    const std::size_t headEnd = request.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
}

std::string requestLine(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}
