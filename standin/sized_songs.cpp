// SPDX-License-Identifier: MIT
// The sized songs' search, details and media-address answers.

#include "sized_songs.h"

#include "json_text.h"
#include "standin/sized_media.h"

#include <httplib.h>

#include <QJsonArray>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace standin {

namespace {

const std::vector<std::string> kRawFormats{"24AAC", "128MP3", "320MP3", "APE", "MV"};

struct Sized {
    std::string container;  // empty for the raw pattern
    std::string bytes;
    std::string tag;
};

bool allOf(const std::string& text, int (*kind)(int))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [kind](unsigned char c) { return kind(c) != 0; });
}

// "sized[-<container>]<separator><bytes><separator><tag>", every part checked.
std::optional<Sized> split(const std::string& text, char separator)
{
    const size_t first = text.find(separator);
    if (first == std::string::npos)
        return std::nullopt;
    const std::string head = text.substr(0, first);
    Sized sized;
    if (head.rfind("sized-", 0) == 0)
        sized.container = head.substr(6);
    else if (head != "sized")
        return std::nullopt;
    const size_t second = text.find(separator, first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    sized.bytes = text.substr(first + 1, second - first - 1);
    sized.tag = text.substr(second + 1);
    if (!allOf(sized.bytes, isdigit) || sized.bytes.size() > 15 || !allOf(sized.tag, isalnum))
        return std::nullopt;
    if (sized.container.empty())
        return sized;
    const auto container = sizedContainerNamed(sized.container);
    if (!container || std::stoull(sized.bytes) > kLargestSizedContainer)
        return std::nullopt;
    return sized;
}

const std::vector<std::string>& formats(const Sized& sized)
{
    if (sized.container.empty())
        return kRawFormats;
    return sizedContainerFormats(*sizedContainerNamed(sized.container));
}

std::string midOf(const Sized& sized)
{
    return (sized.container.empty() ? "sized" : "sized-" + sized.container) + "." + sized.bytes + "." + sized.tag;
}

void replyNoSuchSong(httplib::Response& response)
{
    replyJson(response, QJsonObject{{"error", "no such song"}});
}

QString title(const Sized& sized)
{
    return QStringLiteral("sized ") + QString::fromStdString(sized.tag);
}

}  // namespace

bool isSizedQuery(const std::string& query)
{
    return query.rfind("sized:", 0) == 0 || query.rfind("sized-", 0) == 0;
}

bool isSizedMid(const std::string& mid)
{
    return mid.rfind("sized.", 0) == 0 || mid.rfind("sized-", 0) == 0;
}

void answerSizedSearch(const std::string& query, httplib::Response& response)
{
    const auto sized = split(query, ':');
    if (!sized)
        return replyJson(response, QJsonObject{{"song_list", QJsonArray()}});
    const QJsonObject song{{"songname", title(*sized)},
                           {"albumname", QStringLiteral("大小")},
                           {"songmid", QString::fromStdString(midOf(*sized))},
                           {"singer", QJsonArray{QJsonObject{{"name", QStringLiteral("替身")}}}}};
    replyJson(response, QJsonObject{{"song_list", QJsonArray{song}}});
}

void answerSizedDetails(const std::string& mid, httplib::Response& response)
{
    const auto sized = split(mid, '.');
    if (!sized)
        return replyNoSuchSong(response);
    QJsonObject urls;
    for (const std::string& format : formats(*sized))
        urls[QString::fromStdString(format)] = QString::fromStdString("api.php?url=" + mid + "&fmt=" + format);
    replyJson(response, QJsonObject{{"song", title(*sized)}, {"singer", QStringLiteral("替身")}, {"url", urls}});
}

void answerSizedAddress(const ServiceConfig& config, const std::string& mid, const std::string& format,
                        httplib::Response& response)
{
    const auto sized = split(mid, '.');
    if (!sized)
        return replyNoSuchSong(response);
    if (sized->container.empty()) {
        const std::string address = localOrigin(config.mediaPort) + "/media/size/" + sized->bytes;
        return replyJson(response, QJsonObject{{"url", QString::fromStdString(address)}});
    }
    const auto& offered = formats(*sized);
    if (std::find(offered.begin(), offered.end(), format) == offered.end())
        return replyJson(response, QJsonObject{{"error", "no such format"}});
    const std::string address =
        localOrigin(config.mediaPort) + "/media/sized-" + sized->container + "/" + format + "/" + sized->bytes;
    replyJson(response, QJsonObject{{"url", QString::fromStdString(address)}});
}

}  // namespace standin
