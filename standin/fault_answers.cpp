// The service's three answers (search, song details, media address) as fault switches spoil them.

#include "fault_media.h"
#include "media_routes.h"
#include "fault_transport.h"
#include "faults.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const char* const kJsonType = "application/json; charset=utf-8";
const QString kSinger = QStringLiteral("替身");
const QString kSong = QStringLiteral("故障");
const QString kAlbum = QStringLiteral("故障集");
constexpr size_t kHugeBytes = 10 * 1024 * 1024;
// The client's cap on a service answer, and what the over-cap answers send past it.
constexpr size_t kAnswerCapBytes = 16 * 1024 * 1024;
constexpr size_t kDeclaredOverCap = size_t(1) << 30;
constexpr size_t kStreamPiece = 64 * 1024;

QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string compact(const QJsonDocument& document)
{
    return document.toJson(QJsonDocument::Compact).toStdString();
}

std::string compact(const QJsonObject& object)
{
    return compact(QJsonDocument(object));
}

void replyRaw(httplib::Response& response, const std::string& body)
{
    response.set_content(body, kJsonType);
}

void replyUnknown(httplib::Response& response)
{
    response.status = 400;
    replyRaw(response, compact(QJsonObject{{"error", "unknown fault"}}));
}

// The stage-less rest of a name: "search-cut" -> "cut" for stage "search".
bool kindOf(const std::string& name, const std::string& stage, std::string& kind)
{
    if (!isFault(name) || name.rfind(stage + "-", 0) != 0)
        return false;
    kind = name.substr(stage.size() + 1);
    return true;
}

std::string origin(int port)
{
    return "http://127.0.0.1:" + std::to_string(port);
}

// The transport kinds and redirects every service stage shares; false for a shape kind.
bool misbehave(const ServiceConfig& config, const std::string& kind, const std::string& good,
               const httplib::Request& request, httplib::Response& response, int redirectStatus)
{
    if (sendBadly(kind, good, response))
        return true;
    if (kind == "redirect-loop")
        redirectTo(response, "/music/api.php?loop=1", redirectStatus);
    else if (kind == "redirect-media")
        redirectTo(response, origin(config.mediaPort) + request.target, redirectStatus);
    else if (kind == "redirect-raw")
        redirectTo(response, origin(config.rawPort) + request.target, redirectStatus);
    else
        return false;
    return true;
}

// ---- search

QJsonObject goodSong(const QString& title, const std::string& name)
{
    return QJsonObject{
        {"songname", title},
        {"singer", QJsonArray{QJsonObject{{"name", kSinger}}}},
        {"albumname", kAlbum},
        {"songmid", text(kFaultMidPrefix + name)},
    };
}

QJsonObject numberedSong(int number)
{
    return goodSong(QStringLiteral("好歌%1").arg(number), "search-ok");
}

// 好歌1, 好歌2, the third song with one field set (or removed, for an undefined value), 好歌4.
QJsonObject listWithThirdSong(const char* field, const QJsonValue& value)
{
    QJsonObject third = numberedSong(3);
    if (value.isUndefined())
        third.remove(field);
    else
        third.insert(field, value);
    return QJsonObject{{"song_list", QJsonArray{numberedSong(1), numberedSong(2), third, numberedSong(4)}}};
}

QJsonObject goodSearch()
{
    return QJsonObject{{"song_list", QJsonArray{numberedSong(1), numberedSong(2), numberedSong(3)}}};
}

// A valid answer of exactly kHugeBytes: numbered songs, then padding to the size.
const std::string& hugeSearch()
{
    static const std::string body = [] {
        QJsonArray songs;
        for (int number = 1; number <= 60000; ++number)
            songs.append(numberedSong(number));
        QJsonObject answer{{"song_list", songs}, {"padding", ""}};
        const size_t size = compact(answer).size();
        answer["padding"] = QString(static_cast<qsizetype>(kHugeBytes - size), QLatin1Char('x'));
        return compact(answer);
    }();
    return body;
}

// A valid answer one byte over the cap, sent without a Content-Length (chunked).
void overCapSearch(httplib::Response& response)
{
    static const std::string body = [] {
        QJsonObject answer{{"song_list", QJsonArray{numberedSong(1)}}, {"padding", ""}};
        const size_t size = compact(answer).size();
        answer["padding"] = QString(static_cast<qsizetype>(kAnswerCapBytes + 1 - size), QLatin1Char('x'));
        return compact(answer);
    }();
    response.set_chunked_content_provider(kJsonType, [](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
            sink.done();
            return true;
        }
        return !mediaTransfersAbandoned()
               && sink.write(body.data() + offset, std::min(kStreamPiece, body.size() - offset));
    });
}

// Declares 1 GiB and streams spaces for as long as the client reads.
void declaredOverCapSearch(httplib::Response& response)
{
    static const std::string spaces(kStreamPiece, ' ');
    response.set_content_provider(kDeclaredOverCap, kJsonType, [](size_t, size_t length, httplib::DataSink& sink) {
        return !mediaTransfersAbandoned() && sink.write(spaces.data(), std::min(length, kStreamPiece));
    });
}

std::string searchShape(const std::string& kind)
{
    if (kind == "array")
        return compact(QJsonDocument(QJsonArray{goodSearch()}));
    if (kind == "number")
        return "42";
    if (kind == "songlist-object")
        return compact(QJsonObject{{"song_list", QJsonObject{{"0", numberedSong(1)}}}});
    if (kind == "huge")
        return hugeSearch();
    if (kind == "singer-object")
        return compact(listWithThirdSong("singer", QJsonObject{{"name", kSinger}}));
    if (kind == "singer-empty")
        return compact(listWithThirdSong("singer", QJsonArray{}));
    if (kind == "singer-text")
        return compact(listWithThirdSong("singer", QJsonArray{kSinger}));
    if (kind == "name-number")
        return compact(listWithThirdSong("singer", QJsonArray{QJsonObject{{"name", 7}}}));
    if (kind == "albumname-null")
        return compact(listWithThirdSong("albumname", QJsonValue::Null));
    if (kind == "songmid-number")
        return compact(listWithThirdSong("songmid", 12));
    if (kind == "songname-bool")
        return compact(listWithThirdSong("songname", true));
    if (kind == "songname-missing")
        return compact(listWithThirdSong("songname", QJsonValue::Undefined));
    if (kind == "singer-linebreak")
        return compact(listWithThirdSong("singer", QJsonArray{QJsonObject{{"name", kSinger + QStringLiteral("\n2:假")}}}));
    return compact(listWithThirdSong("songname", 1999));  // songname-number
}

// ---- song details

QJsonObject formatPaths(const std::string& name)
{
    QJsonObject paths;
    for (const char* format : {"24AAC", "128MP3", "320MP3", "APE", "MV"})
        paths[format] = text("api.php?url=" + std::string(kFaultMidPrefix) + name + "&fmt=" + format);
    return paths;
}

QJsonObject goodDetails(const std::string& name)
{
    return QJsonObject{{"song", kSong}, {"singer", kSinger}, {"url", formatPaths(name)}};
}

std::string namedDetails(const std::string& name, const QString& song, const QString& singer)
{
    QJsonObject details = goodDetails(name);
    details["song"] = song;
    details["singer"] = singer;
    return compact(details);
}

std::string detailsShape(const std::string& name, const std::string& kind)
{
    QJsonObject details = goodDetails(name);
    if (kind == "array")
        return compact(QJsonDocument(QJsonArray{details}));
    if (kind == "number")
        return "7";
    if (kind == "url-text")
        details["url"] = formatPaths(name).value("128MP3");
    else if (kind == "url-member-number")
        details["url"] = QJsonObject{{"24AAC", 1}, {"128MP3", 128}, {"320MP3", 320}, {"APE", 4}, {"MV", 5}};
    else if (kind == "format-missing") {
        QJsonObject paths = formatPaths(name);
        paths.remove("128MP3");
        details["url"] = paths;
    } else if (kind == "song-number")
        details["song"] = 12;
    else if (kind == "singer-array")
        details["singer"] = QJsonArray{kSinger};
    else  // song-missing
        details.remove("song");
    return compact(details);
}

std::string nameDetails(const std::string& name, const std::string& kind)
{
    if (kind == "forbidden")
        return namedDetails(name, QStringLiteral("a\\b/c:d*e?f"), QStringLiteral("\"g<h>i|j"));
    if (kind == "nul")
        return namedDetails(name, QStringLiteral("x") + QChar(0) + QStringLiteral("y"), kSinger);
    if (kind == "linebreaks")
        return namedDetails(name, QStringLiteral("第一行\n第二行"), QStringLiteral("甲\r\n乙"));
    if (kind == "surrogate") {
        // A lone surrogate survives only as JSON escape text, so it is put in as such.
        std::string body = namedDetails(name, QStringLiteral("../故障LONE"), kSinger);
        return body.replace(body.find("LONE"), 4, "\\udfb5");
    }
    if (kind == "long")
        return namedDetails(name, QString(100, QChar(0x957f)), kSinger);  // 长: 3 bytes in UTF-8
    if (kind == "override")
        return namedDetails(name, kSong, kSinger + QStringLiteral("\u202Egpj.exe"));
    // name-248 ... name-300: the track file name "<song>__替身.MP3" takes that many bytes.
    if (kind == "248" || kind == "249" || kind == "255" || kind == "300") {
        const int songBytes = std::stoi(kind) - int(QStringLiteral("__替身.MP3").toUtf8().size());
        return namedDetails(name, QString(songBytes % 3, QLatin1Char('a')) + QString(songBytes / 3, QChar(0x957f)), kSinger);
    }
    return namedDetails(name, QString(), QString());  // empty
}

// ---- media address

std::string addressShape(const ServiceConfig& config, const std::string& name, const std::string& kind,
                         const std::string& format)
{
    const QString good = text(faultMediaAddress(config, name, format));
    if (kind == "array")
        return compact(QJsonDocument(QJsonArray{QJsonObject{{"url", good}}}));
    if (kind == "number")
        return "3";
    if (kind == "no-url")
        return compact(QJsonObject{{"address", good}});
    if (kind == "url-number")
        return compact(QJsonObject{{"url", 128}});
    if (kind == "file")
        return compact(QJsonObject{{"url", "file:///etc/hostname"}});
    if (kind == "ftp")
        return compact(QJsonObject{{"url", text("ftp" + rawAddress(config, "whole", name, format).substr(4))}});
    if (kind == "data")
        return compact(QJsonObject{{"url", "data:audio/mpeg;base64,SUQzAwAAAAAAAA=="}});
    return compact(QJsonObject{{"url", "http://[::1"}});  // unparsable
}

} // namespace

void answerSearchFault(const ServiceConfig& config, const std::string& name,
                       const httplib::Request& request, httplib::Response& response)
{
    std::string kind;
    if (kindOf(name, "search", kind)) {
        if (kind == "over-cap")
            return overCapSearch(response);
        if (kind == "declared-over-cap")
            return declaredOverCapSearch(response);
        if (!misbehave(config, kind, compact(goodSearch()), request, response, 307))
            replyRaw(response, searchShape(kind));
        return;
    }
    if (!isFault(name))
        return replyUnknown(response);
    replyRaw(response, compact(QJsonObject{{"song_list", QJsonArray{goodSong(kSong, name)}}}));
}

void answerDetailsFault(const ServiceConfig& config, const std::string& name,
                        const httplib::Request& request, httplib::Response& response)
{
    std::string kind;
    if (kindOf(name, "details", kind)) {
        if (!misbehave(config, kind, compact(goodDetails(name)), request, response, 307))
            replyRaw(response, detailsShape(name, kind));
        return;
    }
    if (kindOf(name, "name", kind))
        return replyRaw(response, nameDetails(name, kind));
    if (!isFault(name))
        return replyUnknown(response);
    replyRaw(response, compact(goodDetails(name)));
}

void answerAddressFault(const ServiceConfig& config, const std::string& name, const std::string& format,
                        const httplib::Request& request, httplib::Response& response)
{
    const std::string good = compact(QJsonObject{{"url", text(faultMediaAddress(config, name, format))}});
    std::string kind;
    if (kindOf(name, "address", kind)) {
        if (!misbehave(config, kind, good, request, response, 302))
            replyRaw(response, addressShape(config, name, kind, format));
        return;
    }
    if (!isFault(name))
        return replyUnknown(response);
    replyRaw(response, good);
}

void answerRedirectHop(const httplib::Request& request, httplib::Response& response)
{
    const int hop = std::atoi(request.get_param_value("loop").c_str());
    redirectTo(response, "/music/api.php?loop=" + std::to_string(hop + 1),
               request.method == "POST" ? 307 : 302);
}
