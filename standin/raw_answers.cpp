// SPDX-License-Identifier: MIT
// The raw port's answers, byte by byte.

#include "raw_answers.h"

#include "standin/media_bytes.h"

#include <httplib.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

namespace standin {

namespace {

constexpr auto kTricklePause = std::chrono::milliseconds(400);
constexpr size_t kTricklePieces = 8;
constexpr int kStallLimitMs = 20'000;
constexpr auto kSlowBytePause = std::chrono::seconds(3);
const char* const kOctets = "application/octet-stream";
const char* const kFirstDate = "Tue, 15 Nov 1994 12:45:26 GMT";
const char* const kChangedDate = "Wed, 16 Nov 1994 08:00:00 GMT";
constexpr size_t kPartBytes = 1000;  // what the lying parts leave out or add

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

std::string head(int status, const char* reason, size_t length, const char* type, const std::string& extra = {})
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

// "bytes START-(END-1)/TOTAL"
std::string contentRange(size_t start, size_t end, size_t total)
{
    return "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(end - 1) + "/" + std::to_string(total)
        + "\r\n";
}

// The body's validators: an ETag, except for the resume kinds that offer Last-Modified
// alone; the second version of a changing file has a later Last-Modified. The answer's Date
// (now) comes with them, as from any server with a clock: it makes Last-Modified strong.
std::string validators(const std::string& body, bool lastModifiedOnly, bool changed = false)
{
    const std::string lastModified =
        std::string("Last-Modified: ") + (changed ? kChangedDate : kFirstDate) + "\r\nDate: " + httpDate() + "\r\n";
    if (lastModifiedOnly)
        return lastModified;
    return "ETag: \"" + std::to_string(standin_detail::fnv1a(body)) + "\"\r\n" + lastModified;
}

// The validators of a version of a changing file.
std::string versionValidators(const std::string& body, Versions versions, bool changed)
{
    switch (versions) {
    case Versions::Etag:
    case Versions::LastModified:
        return validators(body, versions == Versions::LastModified, changed);
    case Versions::WeakEtag:
        return "ETag: W/\"v1\"\r\nDate: " + httpDate() + "\r\n";
    case Versions::SameSecond:
        return std::string("Last-Modified: ") + kFirstDate + "\r\nDate: " + kFirstDate + "\r\n";
    }
    return {};
}

// The first byte a "Range: bytes=N-" asks for; 0 without one.
size_t askedStart(const httplib::Request& request)
{
    const std::string range = request.get_header_value("Range");
    const std::string prefix = "bytes=";
    if (range.rfind(prefix, 0) != 0 || range.back() != '-')
        return 0;
    return std::strtoull(range.c_str() + prefix.size(), nullptr, 10);
}

// The first byte a "Range: bytes=N-" asks for, when the request has one whose If-Range (if
// any) names one of these validators; otherwise the whole body is wanted.
size_t rangeStart(const httplib::Request& request, const std::string& tags)
{
    if (request.has_header("If-Range")) {
        const std::string wanted = request.get_header_value("If-Range");
        if (tags.find(": " + wanted + "\r\n") == std::string::npos)
            return 0;
    }
    return askedStart(request);
}

// Whether this is the first request for path since the stand-in started.
bool firstRequestFor(const std::string& path)
{
    static std::mutex mutex;
    static std::set<std::string> seen;
    const std::lock_guard<std::mutex> lock(mutex);
    return seen.insert(path).second;
}

uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string littleEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// The bytes in gzip's format (RFC 1952), in stored deflate blocks: no compressor needed.
std::string gzipped(const std::string& bytes)
{
    constexpr size_t kBlock = 65535;
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    size_t at = 0;
    do {
        const size_t size = std::min(kBlock, bytes.size() - at);
        const bool last = at + size == bytes.size();
        out += static_cast<char>(last ? 1 : 0);
        out += littleEndian(uint32_t(size), 2) + littleEndian(uint32_t(~size & 0xffff), 2);
        out.append(bytes, at, size);
        at += size;
    } while (at < bytes.size());
    return out + littleEndian(crc32(bytes), 4) + littleEndian(uint32_t(bytes.size()), 4);
}

// A zero linger turns the coming close into a TCP reset.
void resetOnClose(int fd)
{
    linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

// Waits for span; false when the client hung up meanwhile.
bool readableOrQuiet(int fd, std::chrono::milliseconds span, const std::atomic<bool>& stopping)
{
    char buffer[4096];
    for (auto waited = std::chrono::milliseconds(0); waited < span && !stopping;
         waited += std::chrono::milliseconds(50)) {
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

void sendHead(const RawExchange& exchange)
{
    sendAll(exchange.fd, head(200, "OK", exchange.body.size(), kOctets));
}

}  // namespace

void sendWholeBody(const RawExchange& exchange)
{
    sendHead(exchange);
    sendAll(exchange.fd, exchange.body);
}

void sendHalfThenClose(const RawExchange& exchange)
{
    sendHead(exchange);
    sendAll(exchange.fd, exchange.body.data(), exchange.body.size() / 2);
}

void sendHalfThenReset(const RawExchange& exchange)
{
    sendHalfThenClose(exchange);
    resetOnClose(exchange.fd);
}

void sendHalfThenStall(const RawExchange& exchange)
{
    sendHalfThenClose(exchange);
    waitForHangUp(exchange.fd, exchange.stopping);
}

void sendTrickled(const RawExchange& exchange)
{
    sendHead(exchange);
    const std::string& body = exchange.body;
    const size_t piece = (body.size() + kTricklePieces - 1) / kTricklePieces;
    for (size_t sent = 0; sent < body.size() && !exchange.stopping; sent += piece) {
        if (sent > 0)
            std::this_thread::sleep_for(kTricklePause);
        if (!sendAll(exchange.fd, body.data() + sent, std::min(piece, body.size() - sent)))
            return;
    }
}

// One byte every few seconds: no no-data limit ends it, only the client leaving.
void sendSlowly(const RawExchange& exchange)
{
    sendHead(exchange);
    for (size_t sent = 0; sent < exchange.body.size() && !exchange.stopping; ++sent) {
        if (!sendAll(exchange.fd, exchange.body.data() + sent, 1)
            || !readableOrQuiet(exchange.fd, kSlowBytePause, exchange.stopping))
            return;
    }
}

namespace {

// The whole body without length, then an orderly close; a Range past its end gets a 416
// naming the body's size less shortBy.
void sendWithoutLength(const RawExchange& exchange, size_t shortBy)
{
    const std::string& body = exchange.body;
    const size_t start = rangeStart(exchange.request, validators(body, false));
    if (start >= body.size()) {
        sendAll(exchange.fd,
                head(416, "Range Not Satisfiable", 0, "text/plain",
                     "Content-Range: bytes */" + std::to_string(body.size() - shortBy) + "\r\n"));
        return;
    }
    if (start > 0) {
        const std::string rest = body.substr(start);
        sendAll(exchange.fd,
                head(206, "Partial Content", rest.size(), kOctets, contentRange(start, body.size(), body.size()))
                    + rest);
        return;
    }
    sendAll(exchange.fd, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
    sendAll(exchange.fd, body);
    ::shutdown(exchange.fd, SHUT_WR);
}

}  // namespace

void sendWithoutLengthThenClose(const RawExchange& exchange)
{
    sendWithoutLength(exchange, 0);
}

void sendWithoutLengthThenShort416(const RawExchange& exchange)
{
    sendWithoutLength(exchange, std::min(kPartBytes, exchange.body.size() / 2));
}

void sendPartUnasked(const RawExchange& exchange)
{
    const std::string& body = exchange.body;
    const std::string part = body.substr(0, std::min(kPartBytes, body.size()));
    sendAll(exchange.fd,
            head(206, "Partial Content", part.size(), kOctets, contentRange(0, part.size(), body.size())) + part);
}

void sendGzipped(const RawExchange& exchange)
{
    const std::string packed = gzipped(exchange.body);
    sendAll(exchange.fd, head(200, "OK", packed.size(), kOctets, "Content-Encoding: gzip\r\n") + packed);
}

void sendWithoutLengthThenReset(const RawExchange& exchange)
{
    sendAll(exchange.fd, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
    sendAll(exchange.fd, exchange.body.data(), exchange.body.size() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    resetOnClose(exchange.fd);
}

void sendResumable(const RawExchange& exchange, Resume resume)
{
    const int fd = exchange.fd;
    const std::string& body = exchange.body;
    const std::string tags = validators(body, resume == Resume::LastModified);
    const size_t start = std::min(rangeStart(exchange.request, tags), body.size());
    if (start == 0 && (!exchange.request.has_header("Range") || resume == Resume::Never)) {
        sendAll(fd, head(200, "OK", body.size(), kOctets, tags));
        sendAll(fd, body.data(), body.size() / 2);
        return;
    }
    // A Range without a usable start (an If-Range naming another body, say) gets the whole body.
    if (start == 0 || resume == Resume::Ignored) {
        sendAll(fd, head(200, "OK", body.size(), kOctets, tags) + body);
        return;
    }
    if (resume == Resume::BusyOnce && firstRequestFor(exchange.request.path + "#busy")) {
        sendAll(fd, head(503, "Service Unavailable", 0, "text/plain"));
        return;
    }
    if (resume == Resume::Refused) {
        sendAll(fd,
                head(416, "Range Not Satisfiable", 0, "text/plain",
                     tags + "Content-Range: bytes */" + std::to_string(start) + "\r\n"));
        return;
    }
    const size_t from = resume == Resume::Wrong ? start - 1 : start;
    const std::string more = resume == Resume::OtherTotal ? std::string(kPartBytes, '+') : std::string();
    const std::string rest = body.substr(from) + more;
    const size_t total = body.size() + more.size();
    sendAll(fd, head(206, "Partial Content", rest.size(), kOctets, tags + contentRange(from, total, total)));
    // Never breaks every time: half of what is left, then closed.
    sendAll(fd, rest.data(), resume == Resume::Never ? std::max<size_t>(1, rest.size() / 2) : rest.size());
}

namespace {

// The body from start on with its validators: whole (200) from the first byte or past the
// end, else the rest as a 206 naming its range.
void sendFrom(int fd, const std::string& body, size_t start, const std::string& tags)
{
    if (start == 0 || start >= body.size()) {
        sendAll(fd, head(200, "OK", body.size(), kOctets, tags) + body);
        return;
    }
    const std::string rest = body.substr(start);
    sendAll(fd,
            head(206, "Partial Content", rest.size(), kOctets, tags + contentRange(start, body.size(), body.size()))
                + rest);
}

}  // namespace

void sendChangingVersion(const RawExchange& exchange, Versions versions)
{
    const int fd = exchange.fd;
    if (firstRequestFor(exchange.request.path)) {
        const std::string& body = exchange.body;
        sendAll(fd, head(200, "OK", body.size(), kOctets, versionValidators(body, versions, false)));
        sendAll(fd, body.data(), body.size() / 2);
        return;
    }
    const bool sameSize = versions == Versions::WeakEtag || versions == Versions::SameSecond;
    const std::string body = sameSize ? rewrittenMediaBytes(exchange.body) : changedMediaBytes(exchange.body);
    const std::string tags = versionValidators(body, versions, true);
    const size_t start = askedStart(exchange.request);
    sendFrom(fd, body, start, tags);
}

void sendHaltingOnce(const RawExchange& exchange, bool changes)
{
    const int fd = exchange.fd;
    if (firstRequestFor(exchange.request.path + "#halt")) {
        const std::string& body = exchange.body;
        sendAll(fd, head(200, "OK", body.size(), kOctets, validators(body, false)));
        sendAll(fd, body.data(), body.size() / 2);
        waitForHangUp(fd, exchange.stopping);
        return;
    }
    const std::string body = changes ? changedMediaBytes(exchange.body) : exchange.body;
    const std::string tags = validators(body, false, changes);
    const size_t start = rangeStart(exchange.request, tags);
    sendFrom(fd, body, start, tags);
}

std::string httpDate(long long seconds)
{
    const std::time_t when = std::time(nullptr) + std::time_t(seconds);
    std::tm parts{};
    gmtime_r(&when, &parts);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday], parts.tm_mday,
                  months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

void sendNotFound(int fd)
{
    sendAll(fd, head(404, "Not Found", 10, "text/plain") + "not found\n");
}

}  // namespace standin
