// SPDX-License-Identifier: MIT
#include "proxy_raw.h"

#include "endless_headers.h"
#include "standin/raw_request.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace standin {

namespace {

// Serves one client connection of a plain-socket proxy, either with a header block that does not
// end or as a SOCKS5 server. The SOCKS5 path follows the protocol's order: greeting, optional
// login, CONNECT target, upstream connection, reply, then relay. Each step takes just its own
// bytes from the client, and a failed step ends the exchange. Client reads and the relay are given
// the server's stopping flag, so a shutdown can end them.
constexpr int kReadWaitMs = 5000;
constexpr size_t kMaxHead = 64 * 1024;

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed connection into an error return instead of a SIGPIPE, which could end
// the process.
bool sendBytes(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t put = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        sent += static_cast<size_t>(put);
    }
    return true;
}

// Exactly count bytes, or an empty string when the client leaves or is silent too long.
std::string readExactly(int fd, size_t count, const std::atomic<bool>& stopping)
{
    std::string bytes;
    while (bytes.size() < count) {
        if (!waitReadable(fd, kReadWaitMs, stopping))
            return {};
        char buffer[512];
        // Asking for no more than is missing leaves later bytes in the socket for the next step or
        // for relay.
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (got <= 0)
            return {};
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
}

// A TCP connection to host:port; -1 when none can be made.
int connectTo(const std::string& host, int port)
{
    addrinfo hints{};
    // The address family stays unspecified, so IPv4 and IPv6 results are both tried, in
    // getaddrinfo's order, until one connects. The caller must close the descriptor returned.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (fd >= 0 && ::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Bytes both ways until either side closes or the proxy stops.
void relay(int a, int b, const std::atomic<bool>& stopping)
{
    char buffer[65536];
    while (!stopping) {
        pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // The 50 ms limit brings the loop back to the stopping flag when both sides are quiet.
        const int ready = ::poll(ends, 2, 50);
        if (ready < 0)
            return;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (!ends[i].revents)
                continue;
            const ssize_t got = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
            // got is tested first, so a negative result does not reach the cast to size_t. The
            // index 1 - i picks the other end.
            if (got <= 0 || !sendBytes(ends[1 - i].fd, std::string(buffer, static_cast<size_t>(got))))
                return;
        }
    }
}

// The reply to a CONNECT: its code and an unspecified IPv4 address bound.
std::string socksReply(char code)
{
    return std::string{5, code, 0, 1, 0, 0, 0, 0, 0, 0};
}

// The address a CONNECT asks for, as host and port; false for what is not read.
bool readTarget(int fd, const std::atomic<bool>& stopping, std::string& host, int& port)
{
    const std::string head = readExactly(fd, 4, stopping);
    if (head.size() != 4 || head[0] != 5 || head[1] != 1)
        return false;
    const auto type = static_cast<uint8_t>(head[3]);
    if (type == 1 || type == 4) {
        const std::string address = readExactly(fd, type == 1 ? 4 : 16, stopping);
        char text[INET6_ADDRSTRLEN] = {};
        if (address.empty() || !::inet_ntop(type == 1 ? AF_INET : AF_INET6, address.data(), text, sizeof text))
            return false;
        host = text;
    } else if (type == 3) {
        const std::string length = readExactly(fd, 1, stopping);
        // The cast matters where char is signed: a length byte of 200 would otherwise turn into
        // -56 and then into a huge count. A length of 0 leaves host empty, which is refused below.
        host = length.empty() ? std::string() : readExactly(fd, static_cast<uint8_t>(length[0]), stopping);
        if (host.empty())
            return false;
    } else {
        return false;
    }
    const std::string portBytes = readExactly(fd, 2, stopping);
    if (portBytes.size() != 2)
        return false;
    // The high byte comes first: 0x01 0xBB gives 1 * 256 + 187 = 443.
    port = static_cast<uint8_t>(portBytes[0]) << 8 | static_cast<uint8_t>(portBytes[1]);
    return true;
}

// RFC 1929's exchange of a login: true when the client's is the one wanted.
bool loginAccepted(const RawProxy& proxy, int fd)
{
    const auto& stopping = proxy.server.stopping;
    const std::string version = readExactly(fd, 2, stopping);
    if (version.size() != 2 || version[0] != 1)
        return false;
    const std::string user = readExactly(fd, static_cast<uint8_t>(version[1]), stopping);
    const std::string length = readExactly(fd, 1, stopping);
    const std::string password =
        length.empty() ? std::string() : readExactly(fd, static_cast<uint8_t>(length[0]), stopping);
    const bool accepted = user + ":" + password == proxy.login;
    proxy.log(accepted ? "SOCKS5 login accepted" : "SOCKS5 login refused");
    // Braces make this two bytes, version 1 and a status where 0 means accepted; parentheses would
    // pick the count-and-character constructor and give a single byte.
    sendBytes(fd, std::string{1, accepted ? '\0' : '\1'});
    return accepted;
}

void serveSocks5(RawProxy& proxy, int fd)
{
    // The greeting: the methods the client offers. Only one is taken: "no login" (0), or
    // with a login wanted, user name and password (2).
    const std::string greeting = readExactly(fd, 2, proxy.server.stopping);
    if (greeting.size() != 2 || greeting[0] != 5)
        return;
    const std::string methods = readExactly(fd, static_cast<uint8_t>(greeting[1]), proxy.server.stopping);
    const char wanted = proxy.login.empty() ? 0 : 2;
    if (methods.find(wanted) == std::string::npos) {
        proxy.log("SOCKS5 no acceptable method");
        sendBytes(fd, std::string{5, '\xff'});
        return;
    }
    // The chosen method must go out before the login is read, since the client waits for it.
    if (!sendBytes(fd, std::string{5, wanted}) || (wanted == 2 && !loginAccepted(proxy, fd)))
        return;
    std::string host;
    int port = 0;
    if (!readTarget(fd, proxy.server.stopping, host, port))
        return;
    proxy.log("CONNECT " + host + ":" + std::to_string(port));
    // The refusing kind skips the connection and shares the path of a failed one, so both give
    // reply 5.
    const int upstream = proxy.kind == RawProxyKind::Socks5Refusing ? -1 : connectTo(host, port);
    if (upstream < 0) {
        sendBytes(fd, socksReply(5));
        return;
    }
    // Success is reported only once upstream is connected. Whether or not the reply goes out,
    // upstream is closed afterwards.
    if (sendBytes(fd, socksReply(0)))
        relay(fd, upstream, proxy.server.stopping);
    ::close(upstream);
}

void serveClient(RawProxy& proxy, int fd)
{
    if (proxy.kind == RawProxyKind::EndlessHeaders) {
        const std::string request = readRawRequest(fd, proxy.server.stopping, kReadWaitMs, kMaxHead);
        if (!request.empty()) {
            proxy.log(request.substr(0, request.find("\r\n")));
            sendEndlessHeaders(fd, proxy.server.stopping);
        }
    } else {
        serveSocks5(proxy, fd);
    }
}

}  // namespace

// The handler keeps a reference to proxy, so proxy must stay in place while serving. Its log must
// hold a callable beforehand, as calling an empty std::function throws.
bool startRawProxy(RawProxy& proxy)
{
    return startServing(proxy.server, [&proxy](int fd) { serveClient(proxy, fd); });
}

void stopRawProxy(RawProxy& proxy)
{
    stopServing(proxy.server);
}

}  // namespace standin
