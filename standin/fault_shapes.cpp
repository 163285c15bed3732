// SPDX-License-Identifier: MIT
// The bodies the fault switches' service answers are built from.

#include "fault_shapes.h"

#include "faults.h"
#include "json_text.h"
#include "media_routes.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace standin {

namespace {

const QString kAlbum = QStringLiteral("故障集");
constexpr size_t kHugeBytes = 10 * 1024 * 1024;
// Counted in UTF-16 units. Nearly all are one-byte "x"s, so the body stays a little above 15
// million bytes, below the 16 MiB cap.
constexpr qsizetype kHugeSingerCharacters = 15'000'000;
// The client's cap on a service answer, and what the over-cap answers send past it.
constexpr size_t kAnswerCapBytes = 16 * 1024 * 1024;
constexpr size_t kDeclaredOverCap = size_t(1) << 30;
// Upper bound of one write, so the streaming answers check for shutdown between pieces.
constexpr size_t kStreamPiece = 64 * 1024;

}  // namespace

// The songmid carries the fault's name, which is how later requests for this song find their way
// back to the same fault.
QJsonObject faultSong(const QString& title, const std::string& name)
{
    return QJsonObject{
        {"songname", title},
        {"singer", QJsonArray{QJsonObject{{"name", kFaultSinger}}}},
        {"albumname", kAlbum},
        {"songmid", text(kFaultMidPrefix + name)},
    };
}

// All numbered songs share the songmid "fault.search-ok"; only the title tells them apart.
QJsonObject numberedSong(int number)
{
    return faultSong(QStringLiteral("好歌%1").arg(number), "search-ok");
}

QJsonObject listWithThirdSong(const char* field, const QJsonValue& value)
{
    QJsonObject third = numberedSong(3);
    // Undefined means the field is absent; a JSON null is a different value and is stored as null.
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

// Numbered songs, then padding to the size.
const std::string& hugeSearch()
{
    static const std::string body = [] {
        QJsonArray songs;
        // At roughly 108 bytes each the songs take about 6.5 MB. They must stay below kHugeBytes,
        // or the unsigned subtraction below wraps around.
        for (int number = 1; number <= 60000; ++number)
            songs.append(numberedSong(number));
        QJsonObject answer{{"song_list", songs}, {"padding", ""}};
        // Measured with the padding empty, so its key and quotes are already counted and each "x"
        // adds exactly one byte.
        const size_t size = compact(answer).size();
        answer["padding"] = QString(static_cast<qsizetype>(kHugeBytes - size), QLatin1Char('x'));
        return compact(answer);
    }();
    return body;
}

const std::string& hugeSingerSearch()
{
    static const std::string body = [] {
        QJsonObject song = numberedSong(1);
        // The two characters of kFaultSinger are taken off, so the whole name has exactly
        // kHugeSingerCharacters.
        const QString singer = kFaultSinger + QString(kHugeSingerCharacters - kFaultSinger.size(), QLatin1Char('x'));
        song["singer"] = QJsonArray{QJsonObject{{"name", singer}}};
        return compact(QJsonObject{{"song_list", QJsonArray{song}}});
    }();
    return body;
}

void overCapSearch(httplib::Response& response)
{
    // Static because the provider below runs after this function has returned; it uses the body
    // without capturing it.
    static const std::string body = [] {
        QJsonObject answer{{"song_list", QJsonArray{numberedSong(1)}}, {"padding", ""}};
        const size_t size = compact(answer).size();
        answer["padding"] = QString(static_cast<qsizetype>(kAnswerCapBytes + 1 - size), QLatin1Char('x'));
        return compact(answer);
    }();
    response.set_chunked_content_provider(kJsonType, [](size_t offset, httplib::DataSink& sink) {
        // A chunked answer has no declared length, so done() has to mark its end.
        if (offset >= body.size()) {
            sink.done();
            return true;
        }
        // 256 full pieces make 16 MiB, then a last write sends the one byte left. Returning false
        // at shutdown ends the transfer.
        return !mediaTransfersAbandoned()
            && sink.write(body.data() + offset, std::min(kStreamPiece, body.size() - offset));
    });
}

void declaredOverCapSearch(httplib::Response& response)
{
    static const std::string spaces(kStreamPiece, ' ');
    response.set_content_provider(kDeclaredOverCap, kJsonType, [](size_t, size_t length, httplib::DataSink& sink) {
        return !mediaTransfersAbandoned() && sink.write(spaces.data(), std::min(length, kStreamPiece));
    });
}

QJsonObject formatPaths(const std::string& name)
{
    QJsonObject paths;
    // The path is relative and names the fault again: "details-array" with APE gives
    // "api.php?url=fault.details-array&fmt=APE".
    for (const char* format : {"24AAC", "128MP3", "320MP3", "APE", "MV"})
        paths[format] = text("api.php?url=" + std::string(kFaultMidPrefix) + name + "&fmt=" + format);
    return paths;
}

QJsonObject goodDetails(const std::string& name)
{
    return QJsonObject{{"song", kFaultSong}, {"singer", kFaultSinger}, {"url", formatPaths(name)}};
}

// Only song and singer are replaced; the url member still leads to the fault's own addresses.
std::string namedDetails(const std::string& name, const QString& song, const QString& singer)
{
    QJsonObject details = goodDetails(name);
    details["song"] = song;
    details["singer"] = singer;
    return compact(details);
}

// "a"s and 长s (3 bytes in UTF-8) that make up the bytes the rest of the name leaves.
QString songForFileNameBytes(int fileNameBytes)
{
    // The fixed part takes 12 bytes, 2 + 6 + 4, so fileNameBytes must be at least that.
    const int songBytes = fileNameBytes - int(QStringLiteral("__替身.MP3").toUtf8().size());
    // 248 leaves 236 bytes: two "a"s and 78 three-byte characters. 255 leaves 243: no "a" and 81
    // of them.
    return QString(songBytes % 3, QLatin1Char('a')) + QString(songBytes / 3, QChar(0x957f));
}

}  // namespace standin
