// SPDX-License-Identifier: MIT
#include "rules/answers.h"

#include "rules/media_table.h"
#include "rules/rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

namespace answers {

namespace {

constexpr int kMaxSingers = 64;  // of one song: enough for any credit, bounded whatever comes

// One song with its texts as the service sent them (not yet cleaned).
std::optional<SearchSong> readSong(const QJsonValue& value)
{
    const QJsonObject song = value.toObject();
    const QJsonValue singers = song.value(QLatin1String("singer"));
    const QJsonValue album = song.value(QLatin1String("albumname"));
    const QJsonValue id = song.value(QLatin1String("songmid"));
    if (!value.isObject() || !singers.isArray() || singers.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue first = singers.toArray().first();
    const QJsonValue name = first.toObject().value(QLatin1String("name"));
    if (!first.isObject() || !name.isString() || !album.isString() || !id.isString())
        return std::nullopt;
    const auto songname = songnameText(song.value(QLatin1String("songname")));
    if (!songname)
        return std::nullopt;
    // The first singer must be there; a later entry without a name is passed over.
    QStringList names;
    for (const QJsonValue& singer : singers.toArray()) {
        if (const QJsonValue named = singer.toObject().value(QLatin1String("name")); named.isString())
            names.append(named.toString());
        if (names.size() == kMaxSingers)
            break;
    }
    return SearchSong{.singer = name.toString(),
                      .singers = names,
                      .title = *songname,
                      .album = album.toString(),
                      .id = id.toString()};
}

// The songs up to the first that breaks the rules, at most rules::kRowsPerLibrary.
QList<SearchSong> readSongs(const QJsonDocument& answer)
{
    QList<SearchSong> found;
    const QJsonArray songs = answer.object().value(QLatin1String("song_list")).toArray();
    for (int i = 0; i < rules::kRowsPerLibrary && i < songs.size(); ++i) {
        const auto song = readSong(songs.at(i));
        if (!song)
            break;
        found.append(*song);
    }
    return found;
}

}  // namespace

std::optional<QString> songnameText(const QJsonValue& songname)
{
    if (songname.isString())
        return songname.toString();
    if (songname.isNull())
        return QString();
    if (songname.isDouble())
        return QString::number(songname.toDouble(), 'g', QLocale::FloatingPointShortest);
    return std::nullopt;  // a missing songname, a boolean, an array or an object
}

QJsonDocument searchAnswerKept(const QJsonDocument& answer)
{
    if (!answer.isObject())
        return answer.isArray() ? QJsonDocument(QJsonArray()) : answer;  // no songs and no words in it
    const QJsonObject whole = answer.object();
    QJsonObject kept;
    for (const QLatin1String member : {QLatin1String("error"), QLatin1String("msg")}) {
        if (const QJsonValue words = whole.value(member); !words.isUndefined())
            kept.insert(member, words);
    }
    const QJsonValue list = whole.value(QLatin1String("song_list"));
    if (list.isArray()) {
        const QJsonArray songs = list.toArray();
        QJsonArray first;
        for (qsizetype i = 0; i < rules::kRowsPerLibrary && i < songs.size(); ++i)
            first.append(songs.at(i));
        kept.insert(QLatin1String("song_list"), first);
    } else if (!list.isUndefined()) {
        kept.insert(QLatin1String("song_list"), QJsonValue::Null);  // there, and holding no songs
    }
    return QJsonDocument(kept);
}

QList<SearchSong> readSearchSongs(const QJsonDocument& answer)
{
    QList<SearchSong> found = readSongs(answer);
    for (SearchSong& song : found) {
        song.singer = rules::singerOrAlbum(song.singer);
        for (QString& singer : song.singers)
            singer = rules::singerOrAlbum(singer);
        song.album = rules::singerOrAlbum(song.album);
    }
    return found;
}

SearchRows readSearchAnswer(const QJsonDocument& answer)
{
    SearchRows found;
    const QList<SearchSong> songs = readSongs(answer);
    for (int i = 0; i < songs.size(); ++i) {
        const SearchSong& song = songs.at(i);
        found.rows.append(rules::resultRow(i, rules::shownSingerOrAlbum(song.singer), rules::cutTitle(song.title),
                                           rules::shownSingerOrAlbum(song.album)));
        found.ids.append(song.id);
    }
    return found;
}

std::optional<TrackPick> readSongDetails(const QJsonDocument& answer, const QString& formatLabel)
{
    const QJsonObject details = answer.object();
    const QJsonValue urlid = details.value(QLatin1String("url")).toObject().value(formatLabel);
    const QJsonValue song = details.value(QLatin1String("song"));
    const QJsonValue singer = details.value(QLatin1String("singer"));
    if (!urlid.isString() || !song.isString() || !singer.isString())
        return std::nullopt;
    return TrackPick{
        .urlid = urlid.toString(),
        .saveName = song.toString() + QStringLiteral("__") + singer.toString(),
        .title = song.toString(),
        .singer = singer.toString(),
    };
}

std::optional<QString> readMediaAddress(const QJsonDocument& answer)
{
    const QJsonValue url = answer.object().value(QLatin1String("url"));
    if (!answer.isObject() || !url.isString())
        return std::nullopt;
    return url.toString();
}

std::optional<QString> serviceWords(const QJsonDocument& answer)
{
    const QJsonObject object = answer.object();
    for (const QLatin1String member : {QLatin1String("error"), QLatin1String("msg")}) {
        const QJsonValue words = object.value(member);
        if (words.isUndefined())
            continue;
        // Words of any length and any characters may come: what is kept is one bounded line.
        if (words.isString())
            return rules::shownSingerOrAlbum(words.toString());
        const QJsonDocument other = words.isObject() ? QJsonDocument(words.toObject())
            : words.isArray()                        ? QJsonDocument(words.toArray())
                                                     : QJsonDocument(QJsonArray{words});
        QString text = QString::fromUtf8(other.toJson(QJsonDocument::Compact));
        if (!words.isObject() && !words.isArray())
            text = text.mid(1, text.size() - 2);  // the value alone, without the array around it
        return rules::shownSingerOrAlbum(text);
    }
    return std::nullopt;
}

}  // namespace answers
