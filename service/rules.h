#pragma once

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

// Library label of the library box to the key the service uses (dict_sousuo).
std::optional<QString> dict_sousuo(const QString& label);
// Format label to the track file's extension (geshi_dict).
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

// Save_name with the nine characters \ / : * ? " < > | removed.
QString saveWenjian(const QString& saveName);
QString trackFileName(const QString& saveName, const QString& extension);

}  // namespace rules
