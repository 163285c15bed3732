// SPDX-License-Identifier: MIT
// standin-proxy's answers below HTTP, on a plain socket listener: a proxy whose header block
// never ends, and a SOCKS5 proxy (RFC 1928's CONNECT only; no login, or one login it wants)
// that relays to the address asked or refuses it.
#pragma once

#include "loopback_server.h"

#include <functional>
#include <string>

namespace standin {

enum class RawProxyKind {
    EndlessHeaders,  // every request: a status line, then header lines without end
    Socks5,          // a SOCKS5 proxy that relays to the address asked
    Socks5Refusing,  // the same, whose every CONNECT gets reply 5, "connection refused"
};

struct RawProxy {
    RawProxyKind kind = RawProxyKind::Socks5;
    std::function<void(const std::string&)> log;  // one line a request or CONNECT
    std::string login;                            // SOCKS5: "user:password" it wants (and nothing else); empty: none
    LoopbackServer server;
};

// Listens on 127.0.0.1 at a free port; false when it cannot.
bool startRawProxy(RawProxy& proxy);
void stopRawProxy(RawProxy& proxy);

}  // namespace standin
