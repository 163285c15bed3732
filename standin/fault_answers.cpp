// SPDX-License-Identifier: MIT
// The service's three answers (search, song details, media address) for a fault song: the
// faulty stage answers as the fault's catalogue entry says, every other stage answers well.

#include "faults.h"

#include "fault_media.h"
#include "fault_shapes.h"
#include "fault_transport.h"
#include "json_text.h"

#include <httplib.h>

#include <QJsonArray>

#include <cstdlib>
#include <string>

namespace standin {

namespace {

const std::string kNoFormat;

// Answers with the fault's own answer when it spoils one of these stages, else with good.
void answer(const FaultContext& context, std::initializer_list<Stage> stages, httplib::Response& response)
{
    const Fault* fault = findFault(context.name);
    if (!fault)
        return replyJson(response, QJsonObject{{"error", "unknown fault"}}, 400);
    for (const Stage stage : stages) {
        if (fault->stage == stage)
            return fault->answer(context, response);
    }
    replyJsonText(response, context.good);
}

}  // namespace

void answerSearchFault(const ServiceConfig& config, const std::string& name, const httplib::Request& request,
                       httplib::Response& response)
{
    const Fault* fault = findFault(name);
    // A spoiled search sends the three good songs badly; any other fault's search lists its one song.
    const std::string good = fault && fault->stage == Stage::Search
        ? compact(goodSearch())
        : compact(QJsonObject{{"song_list", QJsonArray{faultSong(kFaultSong, name)}}});
    answer({config, name, kNoFormat, good, request, 307}, {Stage::Search}, response);
}

void answerDetailsFault(const ServiceConfig& config, const std::string& name, const httplib::Request& request,
                        httplib::Response& response)
{
    const std::string good = compact(goodDetails(name));
    answer({config, name, kNoFormat, good, request, 307}, {Stage::Details, Stage::Name}, response);
}

void answerAddressFault(const ServiceConfig& config, const std::string& name, const std::string& format,
                        const httplib::Request& request, httplib::Response& response)
{
    const std::string good = compact(QJsonObject{{"url", text(faultMediaAddress(config, name, format))}});
    answer({config, name, format, good, request, 302}, {Stage::Address}, response);
}

void answerRedirectHop(const httplib::Request& request, httplib::Response& response)
{
    const int hop = std::atoi(request.get_param_value("loop").c_str());
    redirectTo(response, "/music/api.php?loop=" + std::to_string(hop + 1), request.method == "POST" ? 307 : 302);
}

}  // namespace standin
