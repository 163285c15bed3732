// SPDX-License-Identifier: MIT
// libFuzzer target: the three answer readers and the text rules that turn service data
// into rows, ids, names and file names, and the row-number scan. Each input is read as a
// JSON answer and as text; anything that breaks what the handlers rely on aborts.
#include "rules/answers.h"
#include "rules/rules.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

const QString kForbidden = QStringLiteral("\\/:*?\"<>|");

void require(bool holds)
{
    if (!holds)
        std::abort();
}

bool hasForbidden(const QString& name)
{
    for (const QChar c : name) {
        if (kForbidden.contains(c))
            return true;
    }
    return false;
}

// The run as the scan should find it, worked out with a wider integer.
rules::DigitRun expectedRun(const QString& row)
{
    using Wide = unsigned __int128;
    rules::DigitRun run;
    Wide value = 0;
    bool tooLarge = false;
    for (const char32_t point : row.toUcs4()) {
        if (QChar::category(point) != QChar::Number_DecimalDigit) {
            if (run.present)
                break;
            continue;
        }
        run.present = true;
        if (tooLarge)
            continue;
        value = value * 10 + Wide(QChar::digitValue(point));
        tooLarge = value > Wide(std::numeric_limits<qsizetype>::max());
    }
    if (run.present && !tooLarge)
        run.value = qsizetype(value);
    return run;
}

void checkRowNumber(const QString& row, qsizetype number)
{
    const rules::DigitRun run = rules::firstDigitRun(row);
    require(run.present && run.value == number);
}

void checkFileName(const QString& saveName, const QString& extension)
{
    const QString name = rules::trackFileName(saveName, extension);
    require(name.endsWith(QLatin1Char('.') + extension));
    const QString base = name.chopped(extension.size() + 1);
    require(!hasForbidden(base) && !base.startsWith(QLatin1Char('.')));
    // The base is the start of the cleaned name, and the whole fits the budget when it can.
    require(rules::saveWenjian(saveName).startsWith(base));
    require(name.toUtf8().size() <= std::max<qsizetype>(rules::kFileNameBytes, extension.toUtf8().size() + 1));
    for (const QChar c : base)
        require(c == QChar(0) || rules::singerOrAlbum(QString(c)) == QString(c));
}

void checkTitle(const QString& songname)
{
    const QString title = rules::cutTitle(songname);
    require(title.toUcs4().size() <= 10);
    require(!title.contains(QLatin1Char('\n')) && !title.contains(QLatin1Char('\r')));
}

void checkSearchRows(const answers::SearchRows& found)
{
    require(found.rows.size() == found.ids.size() && found.rows.size() <= 15);
    for (qsizetype i = 0; i < found.rows.size(); ++i)
        checkRowNumber(found.rows.at(i), i);
}

void checkDetails(const QJsonDocument& answer)
{
    for (const char* label : {"24AAC", "128MP3", "320MP3", "APE", "MV"}) {
        const auto pick = answers::readSongDetails(answer, QString::fromLatin1(label));
        if (!pick)
            continue;
        require(pick->urlid
                == answer.object().value(QLatin1String("url")).toObject().value(QLatin1String(label)).toString());
        checkFileName(pick->saveName, *rules::geshi_dict(QString::fromLatin1(label)));
    }
}

void checkAnswer(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument answer = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const answers::SearchRows rows = answers::readSearchAnswer(answer);
    checkSearchRows(rows);
    // What the search keeps of an answer reads as the whole of it.
    const QJsonDocument kept = answers::searchAnswerKept(answer);
    const answers::SearchRows keptRows = answers::readSearchAnswer(kept);
    require(keptRows.rows == rows.rows && keptRows.ids == rows.ids);
    require(answers::serviceWords(kept) == answers::serviceWords(answer));
    checkDetails(answer);
    const auto address = answers::readMediaAddress(answer);
    require(!address || (answer.isObject() && answer.object().value(QLatin1String("url")).toString() == *address));
}

// The text in every field of a search answer and of song details.
void checkText(const QString& text)
{
    checkTitle(text);
    checkFileName(text, QStringLiteral("MP3"));
    const rules::DigitRun run = rules::firstDigitRun(text);
    const rules::DigitRun expected = expectedRun(text);
    require(run.present == expected.present && run.value == expected.value);
    for (const int number : {0, 9, 14})
        checkRowNumber(rules::resultRow(number, text, rules::cutTitle(text), text), number);

    const QJsonObject song{{"singer", QJsonArray{QJsonObject{{"name", text}}}},
                           {"songname", text},
                           {"albumname", text},
                           {"songmid", text}};
    const answers::SearchRows found =
        answers::readSearchAnswer(QJsonDocument(QJsonObject{{"song_list", QJsonArray{song}}}));
    const QString shown = rules::shownSingerOrAlbum(text);
    require(shown.toUcs4().size() <= rules::kShownCodePoints && rules::singerOrAlbum(text).startsWith(shown));
    require(found.rows == QStringList{rules::resultRow(0, shown, rules::cutTitle(text), shown)});
    // One song is one row: no line break anywhere in it.
    require(!found.rows.first().contains(QLatin1Char('\n')) && !found.rows.first().contains(QLatin1Char('\r')));
    require(found.ids == QStringList{text});

    const QJsonDocument details(QJsonObject{{"song", text}, {"singer", text}, {"url", QJsonObject{{"APE", text}}}});
    const auto pick = answers::readSongDetails(details, QStringLiteral("APE"));
    require(pick && pick->urlid == text && pick->saveName == text + QStringLiteral("__") + text);
    checkFileName(pick->saveName, QStringLiteral("APE"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    checkAnswer(bytes);
    checkText(QString::fromUtf8(bytes));
    return 0;
}
