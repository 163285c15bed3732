// SPDX-License-Identifier: MIT
// Answers spoiled on the wire: wrong content, cut short, stalled or trickled.

#include "fault_transport.h"

#include "json_text.h"
#include "media_routes.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace standin {

namespace {

constexpr auto kStall = std::chrono::seconds(20);
constexpr auto kTricklePause = std::chrono::milliseconds(400);
constexpr size_t kTricklePieces = 8;

// Sleeps for up to span, waking early when the stand-in shuts down.
void idle(std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (!mediaTransfersAbandoned() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

void cutShort(const std::string& good, httplib::Response& response)
{
    // The provider's false return makes the server drop the connection mid-body.
    response.set_content_provider(good.size(), kJsonType, [good](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0)
            sink.write(good.data(), good.size() / 2);
        return false;
    });
}

void stall(const std::string& good, httplib::Response& response)
{
    response.set_content_provider(good.size(), kJsonType, [](size_t, size_t, httplib::DataSink&) {
        idle(kStall);
        return false;
    });
}

void trickle(const std::string& good, httplib::Response& response)
{
    const size_t piece = std::max<size_t>(1, (good.size() + kTricklePieces - 1) / kTricklePieces);
    response.set_content_provider(
        good.size(), kJsonType, [good, piece](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset > 0)
                idle(kTricklePause);
            return !mediaTransfersAbandoned() && sink.write(good.data() + offset, std::min(piece, length));
        });
}

void notJson(httplib::Response& response)
{
    response.set_content("<html><body>服务维护中</body></html>", "text/html; charset=utf-8");
}

void redirectTo(httplib::Response& response, const std::string& location, int status)
{
    response.set_redirect(location, status);
    response.set_content("moved\n", "text/plain; charset=utf-8");
}

}  // namespace standin
