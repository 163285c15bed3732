// SPDX-License-Identifier: MIT
#pragma once

#include "rules/windows_names.h"

#include <QString>
#include <QStringList>

#include <optional>

// The program's fixed texts and the pure rules that turn service data into rows and
// file names. No display is needed here.
namespace rules {

inline const QString kPromptRow = QStringLiteral("请输入歌曲名称");
inline const QString kWaitingRow = QStringLiteral("正在下载：请稍后...");
inline const QString kFirstSavedRow = QStringLiteral("已保存至本程序运行的文件下！！!!");
inline const QString kSecondSavedRow = QStringLiteral("\n\n请继续搜索下载");

// The six library labels and the five format labels, in the order the boxes list them.
const QStringList& libraryLabels();
const QStringList& formatLabels();

// dict_sousuo ("search table"): library label of the library box to the key the service uses.
std::optional<QString> dict_sousuo(const QString& label);
// The other way: a key's label ("QQ" for "qq"); a key that is none of the six, as it is.
QString libraryLabel(const QString& key);
// geshi_dict ("format table"): format label to the track file's extension.
std::optional<QString> geshi_dict(const QString& label);

// The title as listed: cut to 10 code points, then "<sup" mark-up to the line end and
// all line breaks removed.
QString cutTitle(const QString& songname);
// "i:" singer, two spaces, title, "  专辑：  ", album.
QString resultRow(int number, const QString& singer, const QString& title, const QString& album);
QString sorryRow(const QString& formatLabel);

// The first run of Unicode decimal digits in a row.
struct DigitRun {
    bool present = false;
    std::optional<qsizetype> value;  // empty when the run is too large to index any row
};
DigitRun firstDigitRun(const QString& row);

// A singer or album as listed: control characters (line breaks included), line and
// paragraph separators and direction controls each shown as a space, so that one song is
// one row that reads as it is.
QString singerOrAlbum(const QString& text);

// How many code points of a singer or album a row shows: a row stays cheap to build and to
// draw whatever the service sends.
inline constexpr qsizetype kShownCodePoints = 200;
// A singer or album as a row shows it: its first kShownCodePoints code points (a character
// outside the BMP is never split), then cleaned as singerOrAlbum says.
QString shownSingerOrAlbum(QStringView text);

// A title, singer or album as a track's tags carry it: the service's mark-up gone (an element
// such as "<sup>Live</sup>" or "<br>" leaves its text and a space), HTML character references
// decoded ("&amp;", "&#26228;"), what singerOrAlbum shows as spaces made spaces, and runs of
// white space one space, none at either end. Only the first kTagSourceMax units are read.
inline constexpr qsizetype kTagSourceMax = 8192;
QString tagText(QStringView text);

// Save_name with the nine characters \ / : * ? " < > | removed, and the characters
// singerOrAlbum shows as spaces (but NUL), then the leading dots (no hidden files).
QString saveWenjian(const QString& saveName);

// Budget of a track file's name in UTF-8 bytes: the 255 a Linux file name may hold, less
// room for the temporary name the download is written to beside it.
inline constexpr qsizetype kFileNameBytes = 200;
// The longest start of name within budget bytes of UTF-8, never splitting a character and,
// unless that would leave nothing, not a grapheme (a letter and its accents) either.
QString shortened(const QString& name, qsizetype budget);

// Save_wenjian "." extension; Save_wenjian shortened at a character boundary (a grapheme
// boundary where possible) so that the whole name fits kFileNameBytes. With windowsRules
// (the default on Windows), then made a name Windows accepts (windowsSafeName).
QString trackFileName(const QString& saveName, const QString& extension,
                      bool windowsRules = kSystemRefusesWindowsNames);

}  // namespace rules
