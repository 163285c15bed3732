// SPDX-License-Identifier: MIT
#include "loopback_server.h"

#include "standin/raw_request.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {

namespace {

int listenOnLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

void acceptClients(LoopbackServer& server, const std::function<void(int fd)>& serve)
{
    while (!server.stopping) {
        if (!waitReadable(server.socket, 200, server.stopping))
            continue;
        const int fd = ::accept(server.socket, nullptr, nullptr);
        if (fd < 0)
            continue;
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        const std::lock_guard<std::mutex> lock(server.mutex);
        server.clients.emplace_back([serve, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

}  // namespace

bool startServing(LoopbackServer& server, std::function<void(int fd)> serve)
{
    server.socket = listenOnLoopback(server.port);
    if (server.socket < 0)
        return false;
    server.acceptor = std::thread([&server, serve = std::move(serve)] { acceptClients(server, serve); });
    return true;
}

void stopServing(LoopbackServer& server)
{
    server.stopping = true;
    if (server.acceptor.joinable())
        server.acceptor.join();
    for (std::thread& client : server.clients)
        client.join();
    if (server.socket >= 0)
        ::close(server.socket);
}

}  // namespace standin
