// SPDX-License-Identifier: MIT
// standin-proxy: a forwarding HTTP proxy on a loopback port, for trying songdl behind one.
// It takes requests in the absolute form a client sends a proxy ("GET http://host:port/path"),
// passes them on and the answers back, and logs one line a request ("METHOD URL"). With
// --auth USER:PASSWORD it answers 407 to a request without those credentials; with --refuse
// STATUS it answers every request itself with that status, as tinyproxy does (its own Server
// header, an HTML page). Or, below HTTP (proxy_raw.h): --endless-headers answers every
// request with a header block that never ends; --socks5 is a SOCKS5 proxy without login (with
// --auth, one that wants that login and takes nothing else), and --socks5-refusing one that
// refuses every CONNECT with reply 5.
//
//   standin-proxy [--auth USER:PASSWORD] [--refuse STATUS | --endless-headers | --socks5
//                 | --socks5-refusing] [--log FILE]           prints "proxy 127.0.0.1:PORT"

#include "proxy_raw.h"

#include <httplib.h>

#include <QByteArray>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

struct ProxyOptions {
    std::string auth;  // "user:password"; empty: none wanted
    int refuse = 0;    // a status every request gets from the proxy itself; 0: none
    std::optional<standin::RawProxyKind> raw;
    std::string logPath;
};

constexpr char kUsage[] = "usage: standin-proxy [--auth USER:PASSWORD] [--refuse STATUS | --endless-headers | "
                          "--socks5 | --socks5-refusing] [--log FILE]\n";

// The proxy's own refusal, as tinyproxy words it: its name in Server, an HTML page, no Via.
void refuse(int status, httplib::Response& response)
{
    response.status = status;
    response.set_header("Server", "tinyproxy/1.11.1");
    response.set_content("<html><body><h1>Access denied</h1></body></html>", "text/html");
}

// "http://host:port/rest" into its host, port and rest; false for any other form.
bool splitTarget(const std::string& target, std::string& host, int& port, std::string& rest)
{
    const std::string scheme = "http://";
    if (target.compare(0, scheme.size(), scheme) != 0)
        return false;
    const std::size_t slash = target.find('/', scheme.size());
    const std::string authority = target.substr(scheme.size(), slash - scheme.size());
    rest = slash == std::string::npos ? "/" : target.substr(slash);
    const std::size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    return !host.empty() && port > 0 && port < 65536;
}

void forward(const httplib::Request& request, httplib::Response& response)
{
    std::string host;
    int port = 0;
    std::string rest;
    if (!splitTarget(request.target, host, port, rest)) {
        response.status = 400;
        return;
    }
    httplib::Client upstream(host, port);
    upstream.set_read_timeout(30, 0);
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers) {
        // Hop-by-hop and proxy headers stay here; httplib sets the body's own length.
        if (strcasecmp(name.c_str(), "Proxy-Authorization") == 0 || strcasecmp(name.c_str(), "Proxy-Connection") == 0
            || strcasecmp(name.c_str(), "Connection") == 0 || strcasecmp(name.c_str(), "Content-Length") == 0
            || strcasecmp(name.c_str(), "REMOTE_ADDR") == 0 || strcasecmp(name.c_str(), "REMOTE_PORT") == 0
            || strcasecmp(name.c_str(), "LOCAL_ADDR") == 0 || strcasecmp(name.c_str(), "LOCAL_PORT") == 0)
            continue;
        headers.emplace(name, value);
    }
    const std::string type = request.get_header_value("Content-Type");
    httplib::Result result =
        request.method == "POST" ? upstream.Post(rest, headers, request.body, type) : upstream.Get(rest, headers);
    if (!result) {
        response.status = 502;
        return;
    }
    response.status = result->status;
    for (const auto& [name, value] : result->headers) {
        if (strcasecmp(name.c_str(), "Content-Length") == 0 || strcasecmp(name.c_str(), "Transfer-Encoding") == 0
            || strcasecmp(name.c_str(), "Connection") == 0 || strcasecmp(name.c_str(), "Keep-Alive") == 0)
            continue;
        response.headers.emplace(name, value);
    }
    response.body = result->body;
}

}  // namespace

int main(int argc, char** argv)
{
    ProxyOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool valued = argument == "--auth" || argument == "--log" || argument == "--refuse";
        if (valued && i + 1 < argc) {
            const std::string value = argv[++i];
            if (argument == "--refuse")
                options.refuse = std::atoi(value.c_str());
            else
                (argument == "--auth" ? options.auth : options.logPath) = value;
        } else if (argument == "--endless-headers") {
            options.raw = standin::RawProxyKind::EndlessHeaders;
        } else if (argument == "--socks5") {
            options.raw = standin::RawProxyKind::Socks5;
        } else if (argument == "--socks5-refusing") {
            options.raw = standin::RawProxyKind::Socks5Refusing;
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    std::FILE* log = options.logPath.empty() ? nullptr : std::fopen(options.logPath.c_str(), "a");
    std::mutex logMutex;
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const auto writeLog = [&](const std::string& line) {
        if (!log)
            return;
        const std::lock_guard lock(logMutex);
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
    };
    const auto waitForStop = [&stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
    };

    if (options.raw) {
        standin::RawProxy raw;
        raw.kind = *options.raw;
        raw.log = writeLog;
        raw.login = options.auth;
        if (!standin::startRawProxy(raw))
            return 1;
        std::printf("proxy 127.0.0.1:%d\n", raw.server.port);
        std::fflush(stdout);
        waitForStop();
        standin::stopRawProxy(raw);
        if (log)
            std::fclose(log);
        return 0;
    }

    const std::string wanted = options.auth.empty()
        ? std::string()
        : "Basic " + QByteArray::fromStdString(options.auth).toBase64().toStdString();
    httplib::Server proxy;
    const httplib::Server::Handler handler = [&](const httplib::Request& request, httplib::Response& response) {
        writeLog(request.method + " " + request.target);
        if (options.refuse)
            return refuse(options.refuse, response);
        if (!wanted.empty() && request.get_header_value("Proxy-Authorization") != wanted) {
            response.status = 407;
            response.set_header("Proxy-Authenticate", "Basic realm=\"standin\"");
            return;
        }
        forward(request, response);
    };
    proxy.Get(".*", handler);
    proxy.Post(".*", handler);
    const int port = proxy.bind_to_any_port("127.0.0.1");
    if (port < 0)
        return 1;
    std::thread listener([&proxy] { proxy.listen_after_bind(); });
    while (!proxy.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("proxy 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    waitForStop();
    proxy.stop();
    listener.join();
    if (log)
        std::fclose(log);
    return 0;
}
