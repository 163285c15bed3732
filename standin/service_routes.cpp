// SPDX-License-Identifier: MIT
// Request handling of the music service's api.php.

#include "service_routes.h"

#include "catalogue.h"
#include "faults.h"
#include "header_check.h"
#include "json_text.h"
#include "heavy_search.h"
#include "sized_songs.h"

#include <httplib.h>

#include <QJsonArray>

#include <charconv>
#include <cstring>

namespace standin {

namespace {

// The default status is 200: a failed lookup is an ordinary answer with an "error" field, and only
// requests refused for their form or headers pass a 4xx status.
void replyError(httplib::Response& response, const char* message, int status = 200)
{
    replyJson(response, QJsonObject{{"error", QString::fromUtf8(message)}}, status);
}

// Falls back when the field is absent, not a number or not positive.
int positiveField(const httplib::Request& request, const char* name, int fallback)
{
    if (!request.has_param(name))
        return fallback;
    const std::string value = request.get_param_value(name);
    int number = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be a number: for "20x" parsing stops at the x, ptr is not at the end
    // and the fallback is used. A number too large for int sets ec and falls back too.
    if (ec != std::errc() || ptr != value.data() + value.size() || number <= 0)
        return fallback;
    return number;
}

// True when the title or any one singer contains the query, in any case. An empty query is
// contained in every text, so it matches each song.
bool matches(const Song& song, const QString& query)
{
    if (text(song.title).contains(query, Qt::CaseInsensitive))
        return true;
    for (const std::string& singer : song.singers) {
        if (text(singer).contains(query, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QJsonObject searchEntry(const Song& song)
{
    QJsonArray singers;
    for (const std::string& name : song.singers)
        singers.append(QJsonObject{{"name", text(name)}});
    return QJsonObject{
        {"songname", text(song.title)}, {"albumname", text(song.album)},
        {"songmid", text(song.mid)},    {"singer", singers},
        {"interval", song.seconds},
    };
}

// Special queries are tried before the catalogue, and the order matters: the per-library fault
// comes first because it can rewrite the query, and what is left then goes through the later tests
// like a query sent directly.
void search(const ServiceConfig& config, const httplib::Request& request, httplib::Response& response)
{
    const std::string library = request.get_param_value("search");
    if (!isLibraryKey(library))
        return replyError(response, "unknown library");
    if (!request.has_param("w"))
        return replyError(response, "missing field w");

    QString query = text(request.get_param_value("w"));
    // "fault-in-<key>:<name>:<query>": the fault <name> in that library, <query> in the others.
    if (query.startsWith(QLatin1String(kLibraryFaultPrefix))) {
        const QStringList parts = query.mid(int(std::strlen(kLibraryFaultPrefix))).split(QLatin1Char(':'));
        // Fewer than three parts means the name or the query is missing; an empty query after the
        // second colon still counts as a part.
        if (parts.size() < 3)
            return replyError(response, "fault-in- wants <key>:<fault>:<query>");
        if (parts.at(0).toStdString() == library)
            return answerSearchFault(config, parts.at(1).toStdString(), request, response);
        // The rest is joined again so that a query may hold colons itself: of "<key>:<name>:a:b"
        // the other libraries search for "a:b".
        query = parts.mid(2).join(QLatin1Char(':'));
    }
    if (query.startsWith(QLatin1String(kFaultQueryPrefix)))
        return answerSearchFault(config, query.mid(int(std::strlen(kFaultQueryPrefix))).toStdString(), request,
                                 response);
    if (isSizedQuery(query.toStdString()))
        return answerSizedSearch(query.toStdString(), response);
    if (isHeavyQuery(query.toStdString()))
        return answerHeavySearch(query.toStdString(), response);
    const int perPage = positiveField(request, "n", 20);
    // Matches on the earlier pages: p=3 with n=20 skips 40. Widened before multiplying, since a
    // large page number times a large page size would overflow int.
    const long long skip = static_cast<long long>(positiveField(request, "p", 1) - 1) * perPage;

    QJsonArray list;
    long long seen = 0;
    for (const Song& song : catalogue()) {
        if (song.library != library || !matches(song, query))
            continue;
        // seen counts matches, not songs. With n=2 and p=2 the first two matches are passed over,
        // the third and fourth are listed, and the fifth ends the loop. A page past the end gives
        // an empty song_list, not an error.
        if (seen++ < skip)
            continue;
        if (list.size() >= perPage)
            break;
        list.append(searchEntry(song));
    }
    replyJson(response, QJsonObject{{"song_list", list}});
}

// Two singers A and B give "A/B", with no slash for a single one; search answers list them as
// separate objects instead.
std::string joinedSingers(const Song& song)
{
    std::string joined;
    for (const std::string& name : song.singers)
        joined += (joined.empty() ? "" : "/") + name;
    return joined;
}

void details(const ServiceConfig& config, const httplib::Request& request, httplib::Response& response)
{
    const std::string library = request.get_param_value("get_song");
    if (!isLibraryKey(library))
        return replyError(response, "unknown library");
    const std::string mid = request.get_param_value("mid");
    // Fault and sized mids are answered before findSong, so for them the library has only been
    // checked to be a known key, not to be the song's own.
    if (mid.rfind(kFaultMidPrefix, 0) == 0)
        return answerDetailsFault(config, mid.substr(std::strlen(kFaultMidPrefix)), request, response);
    if (isSizedMid(mid))
        return answerSizedDetails(mid, response);
    const Song* song = findSong(mid);
    // A song asked for in the wrong library gets the same answer as an unknown mid.
    if (!song || song->library != library)
        return replyError(response, "no such song");

    QJsonObject urls;
    // A relative address, which resolves against /music/api.php and so leads back to mediaAddress,
    // where "url" carries the mid and "fmt" the format.
    for (const std::string& format : song->formats)
        urls[text(format)] = text("api.php?url=" + song->mid + "&fmt=" + format);
    replyJson(response,
              QJsonObject{
                  {"song", text(song->title)},
                  {"singer", text(joinedSingers(*song))},
                  {"url", urls},
              });
}

void mediaAddress(const ServiceConfig& config, const httplib::Request& request, httplib::Response& response)
{
    const std::string mid = request.get_param_value("url");
    if (mid.rfind(kFaultMidPrefix, 0) == 0)
        return answerAddressFault(config, mid.substr(std::strlen(kFaultMidPrefix)), request.get_param_value("fmt"),
                                  request, response);
    if (isSizedMid(mid))
        return answerSizedAddress(config, mid, request.get_param_value("fmt"), response);
    const Song* song = findSong(mid);
    if (!song)
        return replyError(response, "no such song");
    const std::string format = request.get_param_value("fmt");
    // Checked here so that an address is handed out only for a format the song has.
    if (!hasFormat(*song, format))
        return replyError(response, "no such format");
    const std::string address = localOrigin(config.mediaPort) + "/media/" + song->mid + "/" + format;
    replyJson(response, QJsonObject{{"url", text(address)}});
}

bool isFormBody(const httplib::Request& request)
{
    // A prefix test, so "; charset=UTF-8" may follow the type; a missing header reads as empty and
    // fails.
    return request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

// Chooses the handler by which field is present: "search" wins over "get_song", and both win over
// "url". The first two need a POST with a form body, while "url" takes GET or HEAD.
void apiCall(const ServiceConfig& config, const httplib::Request& request, httplib::Response& response)
{
    const bool isPost = request.method == "POST";
    const bool isGet = request.method == "GET" || request.method == "HEAD";
    if (request.has_param("search") || request.has_param("get_song")) {
        if (!isPost)
            return replyError(response, "use POST", 405);
        // has_param also sees fields in the query string, so a POST can get this far without a
        // form body.
        if (!isFormBody(request))
            return replyError(response, "expected an application/x-www-form-urlencoded body", 400);
        return request.has_param("search") ? search(config, request, response) : details(config, request, response);
    }
    if (request.has_param("url")) {
        if (!isGet)
            return replyError(response, "use GET", 405);
        return mediaAddress(config, request, response);
    }
    replyError(response, "unknown request", 400);
}

void notFound(httplib::Response& response)
{
    response.status = 404;
    response.set_content("not found\n", "text/plain; charset=utf-8");
}

}  // namespace

// The order of the checks decides the status. Outside /music/ the answer is 404 whatever the
// headers; inside it the headers are checked before the rest of the path, so a wrong path with
// wrong headers gets 403, and 404 only once the headers pass.
void handleServiceRequest(const ServiceConfig& config, const httplib::Request& request, httplib::Response& response)
{
    if (request.path.rfind("/music/", 0) != 0)
        return notFound(response);
    const std::string problem = headerProblem(config, request);
    if (!problem.empty())
        return replyError(response, problem.c_str(), 403);
    if (request.path != "/music/api.php")
        return notFound(response);
    // Comes before apiCall, so a redirect hop is answered for any method and whatever other fields
    // it carries.
    if (request.has_param("loop"))
        return answerRedirectHop(request, response);
    apiCall(config, request, response);
}

}  // namespace standin
