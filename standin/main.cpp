// SPDX-License-Identifier: MIT
// standin-service: a local music service and media host for trying the downloader.

#include "faults.h"
#include "media_routes.h"
#include "options.h"
#include "raw_listener.h"
#include "request_log.h"
#include "service_config.h"
#include "service_routes.h"

#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace standin {
namespace {

const char* const kLocalHost = "127.0.0.1";

int fail(const std::string& message, int code)
{
    std::fprintf(stderr, "standin-service: %s\n", message.c_str());
    return code;
}

// Every method and path goes to one function, so even unknown requests get logged first.
void routeEverything(httplib::Server& server, const httplib::Server::Handler& handler)
{
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
}

// Without SO_REUSEPORT, so a port already taken is reported instead of shared.
void plainSocketOptions(socket_t sock)
{
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Returns the bound port, or -1.
int bindLocal(httplib::Server& server, int port)
{
    server.set_socket_options(plainSocketOptions);
    // Headers and body go out in separate writes: without this the body waits for the
    // client's delayed acknowledgement of the headers (about 40 ms) on a kept-alive connection.
    server.set_tcp_nodelay(true);
    // Idle keep-alive connections hold up shutdown for this long.
    server.set_keep_alive_timeout(1);
    if (port == 0)
        return server.bind_to_any_port(kLocalHost);
    return server.bind_to_port(kLocalHost, port) ? port : -1;
}

struct Listener {
    std::thread thread;
    std::atomic<bool> finished{false};
};

void startListening(httplib::Server& server, Listener& listener)
{
    listener.thread = std::thread([&server, &listener] {
        server.listen_after_bind();
        listener.finished = true;
    });
}

bool waitUntilRunning(const httplib::Server& server, const Listener& listener)
{
    while (!server.is_running()) {
        if (listener.finished)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Blocked in every thread so that only sigwait in main sees them.
sigset_t blockStopSignals()
{
    // A shell starting us in the background may have set SIGINT to ignored, which sigwait never sees.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

}  // namespace
}  // namespace standin

int main(int argc, char** argv)
{
    using namespace standin;
    Options options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error) || !readCookieToken(options.cookieToken, error))
        return fail(error, 2);
    if (options.listFaults) {
        for (const standin::Fault& fault : standin::faultCatalogue())
            std::printf("%s\n", fault.name);
        return 0;
    }

    RequestLog log;
    if (!options.logPath.empty() && !openRequestLog(log, options.logPath))
        return fail("cannot open log file " + options.logPath, 2);

    // A client hanging up mid-download must not kill the service.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t stopSignals = blockStopSignals();

    ServiceConfig config;
    config.cookieToken = options.cookieToken;
    httplib::Server service;
    httplib::Server media;
    const auto latency = std::chrono::milliseconds(options.latencyMs);
    routeEverything(service, [&config, &log, latency](const httplib::Request& request, httplib::Response& response) {
        logRequest(log, "service", request);
        std::this_thread::sleep_for(latency);
        handleServiceRequest(config, request, response);
    });
    routeEverything(media, [&config, &log](const httplib::Request& request, httplib::Response& response) {
        logRequest(log, "media", request);
        handleMediaRequest(config, request, response);
    });

    const int servicePort = bindLocal(service, options.port);
    if (servicePort < 0)
        return fail("cannot listen on 127.0.0.1:" + std::to_string(options.port), 1);
    const int mediaPort = bindLocal(media, options.mediaPort);
    if (mediaPort < 0)
        return fail("cannot listen on 127.0.0.1:" + std::to_string(options.mediaPort), 1);
    RawListener raw;
    if (!startRawListener(raw, log))
        return fail("cannot listen on 127.0.0.1 for the raw fault port", 1);
    config.host = std::string(kLocalHost) + ":" + std::to_string(servicePort);
    config.mediaPort = mediaPort;
    config.rawPort = raw.server.port;

    Listener serviceListener;
    Listener mediaListener;
    startListening(service, serviceListener);
    startListening(media, mediaListener);

    int exitCode = 0;
    if (waitUntilRunning(service, serviceListener) && waitUntilRunning(media, mediaListener)) {
        std::printf("service %s media %s:%d\n", config.host.c_str(), kLocalHost, mediaPort);
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
    } else {
        exitCode = fail("a server stopped while starting", 1);
    }

    abandonMediaTransfers();
    stopRawListener(raw);
    service.stop();
    media.stop();
    serviceListener.thread.join();
    mediaListener.thread.join();
    closeRequestLog(log);
    return exitCode;
}
