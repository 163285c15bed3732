// SPDX-License-Identifier: MIT
// The heavy search answers: the sized song, then numbered filler songs up to the size.

#include "heavy_search.h"

#include "json_text.h"

#include <httplib.h>

#include <QJsonArray>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>

namespace standin {

namespace {

constexpr char kPrefix[] = "heavy:";
// Four times the client's cap on an answer: enough to show that cap, bounded whatever is asked.
constexpr size_t kLargestAnswer = size_t(64) << 20;

struct Heavy {
    size_t bytes = 0;
    std::string tag;
};

std::optional<Heavy> split(const std::string& query)
{
    if (query.rfind(kPrefix, 0) != 0)
        return std::nullopt;
    const std::string rest = query.substr(sizeof kPrefix - 1);
    const size_t colon = rest.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 9)
        return std::nullopt;
    const std::string bytes = rest.substr(0, colon);
    const std::string tag = rest.substr(colon + 1);
    const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    const auto isAlnum = [](unsigned char c) { return std::isalnum(c) != 0; };
    if (!std::all_of(bytes.begin(), bytes.end(), isDigit) || tag.empty()
        || !std::all_of(tag.begin(), tag.end(), isAlnum))
        return std::nullopt;
    return Heavy{std::min(size_t(std::stoull(bytes)), kLargestAnswer), tag};
}

std::string fillerSong(int number)
{
    const QString n = QString::number(number);
    return compact(QJsonObject{
        {"songname", QStringLiteral("填充之歌") + n},
        {"singer",
         QJsonArray{QJsonObject{{"name", QStringLiteral("替身")}}, QJsonObject{{"name", QStringLiteral("伴唱") + n}}}},
        {"albumname", QStringLiteral("大小") + n},
        {"songmid", QStringLiteral("heavy.") + n},
        {"interval", 200},
    });
}

// The filler songs that fit in that many bytes, each after a comma: made once a size, as the
// same size is asked for again and again (one search a library and a track), and making it
// takes longer than sending it.
const std::string& fillerSongs(size_t bytes)
{
    static std::mutex mutex;
    static std::map<size_t, std::string> made;
    const std::lock_guard lock(mutex);
    if (const auto found = made.find(bytes); found != made.end())
        return found->second;
    std::string filler;
    for (int number = 1;; ++number) {
        const std::string song = fillerSong(number);
        if (filler.size() + 1 + song.size() > bytes)
            break;
        filler += ',';
        filler += song;
    }
    return made.emplace(bytes, std::move(filler)).first->second;
}

}  // namespace

bool isHeavyQuery(const std::string& query)
{
    return query.rfind(kPrefix, 0) == 0;
}

void answerHeavySearch(const std::string& query, httplib::Response& response)
{
    const auto heavy = split(query);
    if (!heavy)
        return replyJson(response, QJsonObject{{"song_list", QJsonArray()}});
    const QString tag = QString::fromStdString(heavy->tag);
    const std::string first = compact(QJsonObject{
        {"songname", QStringLiteral("sized ") + tag},
        {"albumname", QStringLiteral("大小")},
        {"songmid", QStringLiteral("sized.1000.") + tag},
        {"singer", QJsonArray{QJsonObject{{"name", QStringLiteral("替身")}}}},
    });
    // Each song's text as the JSON writer makes it, joined into the list: one document of this
    // size built as objects would cost the stand-in many times its size for every request.
    const std::string head = "{\"song_list\":[" + first;
    const std::string end = "]}";
    const size_t room = heavy->bytes > head.size() + end.size() ? heavy->bytes - head.size() - end.size() : 0;
    replyJsonText(response, head + fillerSongs(room) + end);
}

}  // namespace standin
