// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the service's answers into what the handlers show and keep.
namespace answers {

// At most fifteen rows and their song ids, in the service's order. Reading stops at the
// first song that breaks the rules; the rows before it are kept. A row shows the singer
// and album cut as rules::shownSingerOrAlbum says.
struct SearchRows {
    QStringList rows;
    QStringList ids;
};
SearchRows readSearchAnswer(const QJsonDocument& answer);

// The same songs as the rows above, read by the same rules, with the title in full (not
// cut, mark-up kept) and singer and album uncut (cleaned as rules::singerOrAlbum says) for
// the terminal program.
struct SearchSong {
    QString singer;       // the first singer's name
    QStringList singers;  // every singer's name, in the service's order (the first is singer)
    QString title;        // the songname as text, uncut
    QString album;
    QString id;  // songmid
};
QList<SearchSong> readSearchSongs(const QJsonDocument& answer);

// What the readers above and serviceWords read of a search answer, and nothing more: the
// first fifteen songs of song_list as they came, and the service's error and msg. A search
// answer is read into this as soon as it is whole: the document of a large answer costs many
// times its size, and a run searching several libraries for several tracks would hold them all.
QJsonDocument searchAnswerKept(const QJsonDocument& answer);

// The songname as text before the cut: text as is, a number in its shortest decimal
// form, null as the empty title; any other kind breaks the song.
std::optional<QString> songnameText(const QJsonValue& songname);

// From a song-details answer: the media path of one format and Save_name (song "__" singer).
struct TrackPick {
    QString urlid;
    QString saveName;
    QString title;   // the details' song
    QString singer;  // the details' singer
};
std::optional<TrackPick> readSongDetails(const QJsonDocument& answer, const QString& formatLabel);

// From a media-address answer: its url member, when it is text.
std::optional<QString> readMediaAddress(const QJsonDocument& answer);

// The service's own words in an answer that says what went wrong: the text of its error
// member, else of its msg member (a number or another value as its JSON text), as one line
// of at most rules::kShownCodePoints code points; nothing when the answer has neither.
std::optional<QString> serviceWords(const QJsonDocument& answer);

}  // namespace answers
