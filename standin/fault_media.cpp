// Media answers of the fault songs on the media port, and where their addresses point.

#include "fault_media.h"
#include "fault_transport.h"
#include "faults.h"
#include "media_bytes.h"

#include <httplib.h>

namespace {

const char* const kOctets = "application/octet-stream";

bool onRawPort(const std::string& name)
{
    return name != "media-404" && name != "media-500" && name != "media-redirect-loop" && name != "media-redirect-raw"
           && name != "media-empty" && name.rfind("media-", 0) == 0;
}

std::string localOrigin(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

} // namespace

std::string rawAddress(const ServiceConfig& config, const std::string& kind, const std::string& name,
                       const std::string& format)
{
    return localOrigin(config.rawPort) + "/raw/" + kind + "/" + kFaultMidPrefix + name + "/" + format;
}

std::string faultMediaAddress(const ServiceConfig& config, const std::string& name, const std::string& format)
{
    if (onRawPort(name))
        return rawAddress(config, name.substr(6), name, format);
    return localOrigin(config.mediaPort) + "/media/fault/" + name + "/" + format;
}

void answerMediaFault(const ServiceConfig& config, const std::string& name, const std::string& format,
                      const httplib::Request& request, httplib::Response& response)
{
    if (!isFault(name) || onRawPort(name)) {
        response.status = 404;
        return response.set_content("no such fault media\n", "text/plain; charset=utf-8");
    }
    if (name == "media-404" || name == "media-500") {
        response.status = name == "media-404" ? 404 : 500;
        return response.set_content("<html><body>" + name.substr(6) + "</body></html>", "text/html; charset=utf-8");
    }
    if (name == "media-redirect-loop")
        return redirectTo(response, request.target, 302);
    if (name == "media-redirect-raw")
        return redirectTo(response, rawAddress(config, "whole", name, format), 302);
    if (name == "media-empty")
        return response.set_content("", kOctets);
    response.set_content(mediaBytes(kFaultMidPrefix + name, format), kOctets);
}
