// SPDX-License-Identifier: MIT
// The bodies the fault switches' service answers are built from (fault_catalogue.cpp).
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <string>

namespace httplib {
struct Response;
}

namespace standin {

inline const QString kFaultSinger = QStringLiteral("替身");
inline const QString kFaultSong = QStringLiteral("故障");

// ---- search
// One search entry titled title whose songmid is "fault.<name>".
QJsonObject faultSong(const QString& title, const std::string& name);
QJsonObject numberedSong(int number);  // 好歌<number>
QJsonObject goodSearch();              // 好歌1, 好歌2, 好歌3
// 好歌1, 好歌2, the third song with one field set (or removed, for an undefined value), 好歌4.
QJsonObject listWithThirdSong(const char* field, const QJsonValue& value);
// A valid answer of exactly 10 MiB.
const std::string& hugeSearch();
// One song, 好歌1, whose singer is "替身" and then "x" up to 15 million characters.
const std::string& hugeSingerSearch();
// A valid answer one byte over the client's 16 MiB cap, sent without a Content-Length (chunked).
void overCapSearch(httplib::Response& response);
// Declares 1 GiB and streams spaces for as long as the client reads.
void declaredOverCapSearch(httplib::Response& response);

// ---- song details
// The details' url member: every format's address path for fault <name>.
QJsonObject formatPaths(const std::string& name);
QJsonObject goodDetails(const std::string& name);
// Good details of fault <name> with this song and singer.
std::string namedDetails(const std::string& name, const QString& song, const QString& singer);
// A song for which the track file name "<song>__替身.MP3" takes fileNameBytes bytes.
QString songForFileNameBytes(int fileNameBytes);

}  // namespace standin
