// SPDX-License-Identifier: MIT
#include "fault_retry.h"

#include "fault_transport.h"
#include "json_text.h"
#include "standin/media_bytes.h"
#include "raw_answers.h"

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>

namespace standin {

namespace {

using Context = FaultContext;
using Response = httplib::Response;

// How often this fault's route was asked in this run of the stand-in, this request included:
// per fault and format, so the attempts at one song's one route are counted together.
int countRequest(const Context& context)
{
    static std::mutex mutex;
    static std::map<std::string, int> counts;
    const std::lock_guard lock(mutex);
    return ++counts[context.name + '/' + context.format];
}

enum class Later { None, Seconds, Date };

void sayLater(Response& response, int status, Later later, int seconds)
{
    response.status = status;
    if (later == Later::Seconds)
        response.set_header("Retry-After", std::to_string(seconds));
    else if (later == Later::Date)
        response.set_header("Retry-After", httpDate(seconds));
    response.set_content("<html><body>" + std::to_string(status) + " later</body></html>", "text/html; charset=utf-8");
}

// The answer the stage would have given well: the service's JSON, or the fault song's media.
void answerWell(const Context& context, Response& response)
{
    if (context.good.empty() && !context.format.empty() && context.request.path.find("/media/") == 0)
        return response.set_content(mediaBytes(kFaultMidPrefix + context.name, context.format),
                                    "application/octet-stream");
    replyJsonText(response, context.good);
}

// times requests answered status (with Retry-After as later says), then every one well;
// times < 0: every request.
template <int Status, int Times, Later How, int Seconds>
void busy(const Context& context, Response& response)
{
    if (Times < 0 || countRequest(context) <= Times)
        return sayLater(response, Status, How, Seconds);
    answerWell(context, response);
}

// A 503 asking for the wait given as it is written, every time: with the service's JSON words
// ({"error": "down for maintenance"}) or a page.
enum class Words { Json, Page };

void unavailableFor(Response& response, const char* wait, Words words)
{
    response.status = 503;
    response.set_header("Retry-After", wait);
    if (words == Words::Json)
        return replyJsonText(response, R"({"error":"down for maintenance"})", 503);
    response.set_content("<html><body>503 later</body></html>", "text/html; charset=utf-8");
}

// The first answer cut short, every later one well.
void cutOnce(const Context& context, Response& response)
{
    if (countRequest(context) == 1)
        return cutShort(context.good, response);
    answerWell(context, response);
}

}  // namespace

std::vector<Fault> retryFaults()
{
    std::vector<Fault> faults;
    const std::pair<const char*, Stage> stages[] = {
        {"search", Stage::Search}, {"details", Stage::Details}, {"address", Stage::Address}, {"media", Stage::Media}};
    // Names outlive the catalogue: kept here for the run.
    static std::vector<std::string> names;
    const auto add = [&faults](const std::string& name, Stage stage, const char* description, FaultAnswer answer) {
        names.push_back(name);
        faults.push_back({nullptr, stage, description, answer});
    };
    names.reserve(64);
    for (const auto& [prefix, stage] : stages) {
        const std::string p = prefix;
        add(p + "-429-twice", stage, "429 with Retry-After: 1 twice, then the good answer",
            busy<429, 2, Later::Seconds, 1>);
        add(p + "-429-date", stage, "429 with a Retry-After date 1 s ahead once, then the good answer",
            busy<429, 1, Later::Date, 1>);
        add(p + "-503-x2", stage, "503 without Retry-After twice: the third request gets the good answer",
            busy<503, 2, Later::None, 0>);
        add(p + "-429-wait-600", stage, "429 with Retry-After: 600, every time", busy<429, -1, Later::Seconds, 600>);
        add(p + "-429-wait-100", stage, "429 with Retry-After: 100, every time", busy<429, -1, Later::Seconds, 100>);
        if (stage != Stage::Media)
            add(p + "-cut-once", stage, "the good answer cut short and the connection closed once, then whole",
                cutOnce);
    }
    // Long enough that a whole quick track of the same run is saved while it waits.
    add("details-429-wait-4-twice", Stage::Details, "429 with Retry-After: 4 twice, then the good answer",
        busy<429, 2, Later::Seconds, 4>);
    add("address-429-wait-4-twice", Stage::Address, "429 with Retry-After: 4 twice, then the good answer",
        busy<429, 2, Later::Seconds, 4>);
    add("details-429-x3", Stage::Details, "429 without Retry-After three times, then the good answer",
        busy<429, 3, Later::None, 0>);
    // Waits too long to take, whatever the body says and however many digits they have.
    add("details-503-wait-600", Stage::Details, "503 with Retry-After: 600 and a page, every time",
        [](const Context&, Response& r) { unavailableFor(r, "600", Words::Page); });
    add("details-503-json-wait-600", Stage::Details,
        "503 with Retry-After: 600 and {\"error\": \"down for maintenance\"}, every time",
        [](const Context&, Response& r) { unavailableFor(r, "600", Words::Json); });
    add("details-503-wait-overflow", Stage::Details, "503 with Retry-After: 99999999999999999999, every time",
        [](const Context&, Response& r) { unavailableFor(r, "99999999999999999999", Words::Page); });
    add("media-503-wait-overflow", Stage::Media, "503 with Retry-After: 18446744073709551617 (2^64+1), every time",
        [](const Context&, Response& r) { unavailableFor(r, "18446744073709551617", Words::Page); });
    for (std::size_t i = 0; i < faults.size(); ++i)
        faults[i].name = names[i].c_str();
    // On the raw port: its address names the kind, the name without "media-".
    faults.push_back({"media-resume-503", Stage::RawMedia,
                      "half the body, then closed; the first ranged request gets a 503, the next a 206 with the rest",
                      nullptr, [](const RawExchange& e) { sendResumable(e, Resume::BusyOnce); }});
    return faults;
}

}  // namespace standin
