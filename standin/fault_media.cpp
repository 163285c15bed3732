// SPDX-License-Identifier: MIT
// Media answers of the fault songs on the media port, and where their addresses point.

#include "fault_media.h"

#include "faults.h"
#include "standin/media_bytes.h"

#include <httplib.h>

namespace standin {

std::string rawAddress(const ServiceConfig& config, const std::string& kind, const std::string& name,
                       const std::string& format)
{
    // For media-cut in 128MP3 the path is /raw/cut/fault.media-cut/128MP3: the kind picks the
    // answer, and the full name stays in the song's part.
    return localOrigin(config.rawPort) + "/raw/" + kind + "/" + kFaultMidPrefix + name + "/" + format;
}

std::string faultMediaAddress(const ServiceConfig& config, const std::string& name, const std::string& format)
{
    const Fault* fault = findFault(name);
    // "media-" has 6 characters, so media-cut gives the kind "cut"; raw faults must therefore
    // carry that prefix. An unknown name goes on to the media port, where answerMediaFault gives a
    // 404.
    if (fault && fault->stage == Stage::RawMedia)
        return rawAddress(config, name.substr(std::string_view("media-").size()), name, format);
    return localOrigin(config.mediaPort) + "/media/fault/" + name + "/" + format;
}

void answerMediaFault(const ServiceConfig& config, const std::string& name, const std::string& format,
                      const httplib::Request& request, httplib::Response& response)
{
    const Fault* fault = findFault(name);
    // A raw-port fault's media is not on this port.
    if (!fault || fault->stage == Stage::RawMedia) {
        response.status = 404;
        return response.set_content("no such fault media\n", "text/plain; charset=utf-8");
    }
    // Comes after the RawMedia check, since those entries have no ordinary answer to call.
    if (fault->stage == Stage::Media) {
        const std::string unused;
        return fault->answer({config, name, format, unused, request, 302}, response);
    }
    // Faults of the other stages end here with good media.
    response.set_content(mediaBytes(kFaultMidPrefix + name, format), "application/octet-stream");
}

}  // namespace standin
