// SPDX-License-Identifier: MIT
// standin-proxy's answers below HTTP, on a plain socket listener: a proxy whose header block
// never ends, and a SOCKS5 proxy (no login; RFC 1928's CONNECT only) that relays to the
// address asked or refuses it.
#pragma once

#include "loopback_server.h"

#include <functional>
#include <string>

namespace standin {

enum class RawProxyKind {
    EndlessHeaders,  // every request: a status line, then header lines without end
    Socks5,          // a SOCKS5 proxy that takes no login and relays to the address asked
    Socks5Refusing,  // the same, whose every CONNECT gets reply 5, "connection refused"
};

struct RawProxy {
    RawProxyKind kind = RawProxyKind::Socks5;
    std::function<void(const std::string&)> log;  // one line a request or CONNECT
    LoopbackServer server;
};

// Listens on 127.0.0.1 at a free port; false when it cannot.
bool startRawProxy(RawProxy& proxy);
void stopRawProxy(RawProxy& proxy);

}  // namespace standin
