// SPDX-License-Identifier: MIT
// The sized songs' search, details and media-address answers.

#include "sized_songs.h"

#include "json_text.h"

#include <httplib.h>

#include <QJsonArray>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace standin {

namespace {

struct Sized {
    std::string bytes;
    std::string tag;
};

bool allOf(const std::string& text, int (*kind)(int))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [kind](unsigned char c) { return kind(c) != 0; });
}

// "<bytes><separator><tag>", both parts checked.
bool split(const std::string& text, char separator, Sized& sized)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos)
        return false;
    sized = {text.substr(0, at), text.substr(at + 1)};
    return allOf(sized.bytes, isdigit) && sized.bytes.size() <= 15 && allOf(sized.tag, isalnum);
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

void answerSizedSearch(const std::string& query, httplib::Response& response)
{
    Sized sized;
    if (!split(query.substr(std::strlen(kSizedQueryPrefix)), ':', sized))
        return replyJson(response, QJsonObject{{"song_list", QJsonArray()}});
    const QJsonObject song{{"songname", title(sized)},
                           {"albumname", QStringLiteral("大小")},
                           {"songmid", QString::fromStdString(kSizedMidPrefix + sized.bytes + "." + sized.tag)},
                           {"singer", QJsonArray{QJsonObject{{"name", QStringLiteral("替身")}}}}};
    replyJson(response, QJsonObject{{"song_list", QJsonArray{song}}});
}

void answerSizedDetails(const std::string& mid, httplib::Response& response)
{
    Sized sized;
    if (!split(mid.substr(std::strlen(kSizedMidPrefix)), '.', sized))
        return replyNoSuchSong(response);
    QJsonObject urls;
    for (const char* format : {"24AAC", "128MP3", "320MP3", "APE", "MV"})
        urls[QString::fromLatin1(format)] = QString::fromStdString("api.php?url=" + mid + "&fmt=" + format);
    replyJson(response, QJsonObject{{"song", title(sized)}, {"singer", QStringLiteral("替身")}, {"url", urls}});
}

void answerSizedAddress(const ServiceConfig& config, const std::string& mid, httplib::Response& response)
{
    Sized sized;
    if (!split(mid.substr(std::strlen(kSizedMidPrefix)), '.', sized))
        return replyNoSuchSong(response);
    const std::string address = localOrigin(config.mediaPort) + "/media/size/" + sized.bytes;
    replyJson(response, QJsonObject{{"url", QString::fromStdString(address)}});
}

}  // namespace standin
