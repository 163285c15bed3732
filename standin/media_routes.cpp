// SPDX-License-Identifier: MIT
// Serving generated media bytes: silent tracks for the catalogue's songs, a byte pattern or a
// real container for sized downloads.

#include "media_routes.h"

#include "standin/audio_files.h"
#include "catalogue.h"
#include "faults.h"
#include "standin/media_bytes.h"
#include "standin/sized_media.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

namespace standin {

namespace {

const char* const kOctets = "application/octet-stream";
constexpr size_t kChunk = 64 * 1024;
std::atomic<bool> abandoned{false};

void plainStatus(httplib::Response& response, int status, const char* message)
{
    response.status = status;
    response.set_content(message, "text/plain; charset=utf-8");
}

// The sized pattern repeats every 256 bytes, so one chunk plus one period covers any offset.
const char* patternChunk()
{
    static const std::string chunk = [] {
        std::string bytes(kChunk + 256, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = sizedPatternByte(i);
        return bytes;
    }();
    return chunk.data();
}

bool parseSize(std::string_view digits, uint64_t& size)
{
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    return !digits.empty() && ec == std::errc() && ptr == digits.data() + digits.size()
        && size <= std::numeric_limits<size_t>::max();
}

void serveSized(uint64_t size, httplib::Response& response)
{
    // httplib takes a zero length provider for one of unknown length and never ends the body.
    if (size == 0)
        return response.set_content("", kOctets);
    const char* pattern = patternChunk();
    // Produced piece by piece so multi-GiB bodies never sit in memory.
    response.set_content_provider(
        static_cast<size_t>(size), kOctets, [pattern](size_t offset, size_t length, httplib::DataSink& sink) {
            return !abandoned && sink.write(pattern + (offset & 0xff), std::min(length, kChunk));
        });
}

// GET /media/sized-CONTAINER/FORMAT/BYTES: a real file of that container, made piece by piece
// like the pattern.
void serveSizedContainer(std::string_view rest, httplib::Response& response)
{
    const size_t slash = rest.find('/');
    const size_t second = slash == std::string_view::npos ? slash : rest.find('/', slash + 1);
    uint64_t size = 0;
    if (second == std::string_view::npos || !parseSize(rest.substr(second + 1), size))
        return plainStatus(response, 404, "not found\n");
    const auto container = sizedContainerNamed(std::string(rest.substr(0, slash)));
    const auto made = container
        ? SizedMedia::make(*container, std::string(rest.substr(slash + 1, second - slash - 1)), size)
        : std::nullopt;
    if (!made)
        return plainStatus(response, 404, "no such media\n");
    auto media = std::make_shared<const SizedMedia>(*made);
    response.set_content_provider(static_cast<size_t>(media->size()), kOctets,
                                  [media](size_t offset, size_t length, httplib::DataSink& sink) {
                                      std::string piece(std::min(length, kChunk), '\0');
                                      media->read(offset, piece.size(), piece.data());
                                      return !abandoned && sink.write(piece.data(), piece.size());
                                  });
}

void serveSong(std::string_view rest, httplib::Response& response)
{
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return plainStatus(response, 404, "not found\n");
    const std::string mid(rest.substr(0, slash));
    const std::string format(rest.substr(slash + 1));
    const Song* song = findSong(mid);
    if (!song || !hasFormat(*song, format))
        return plainStatus(response, 404, "no such media\n");
    response.set_content(songAudio(mid, format), kOctets);
}

}  // namespace

void abandonMediaTransfers()
{
    abandoned = true;
}

bool mediaTransfersAbandoned()
{
    return abandoned;
}

void handleMediaRequest(const ServiceConfig& config, const httplib::Request& request, httplib::Response& response)
{
    const std::string_view path = request.path;
    constexpr std::string_view media = "/media/";
    constexpr std::string_view sized = "/media/size/";
    constexpr std::string_view fault = "/media/fault/";
    constexpr std::string_view container = "/media/sized-";
    if (path.substr(0, media.size()) != media)
        return plainStatus(response, 404, "not found\n");
    if (request.method != "GET" && request.method != "HEAD")
        return plainStatus(response, 405, "method not allowed\n");
    if (path.substr(0, sized.size()) == sized) {
        uint64_t size = 0;
        if (!parseSize(path.substr(sized.size()), size))
            return plainStatus(response, 404, "not found\n");
        return serveSized(size, response);
    }
    if (path.substr(0, container.size()) == container)
        return serveSizedContainer(path.substr(container.size()), response);
    if (path.substr(0, fault.size()) == fault) {
        const std::string_view rest = path.substr(fault.size());
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return plainStatus(response, 404, "not found\n");
        return answerMediaFault(config, std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1)),
                                request, response);
    }
    serveSong(path.substr(media.size()), response);
}

}  // namespace standin
