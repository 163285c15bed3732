// SPDX-License-Identifier: MIT
#include "rules/answers.h"
#include "rules/name_template.h"
#include "rules/rules.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

// Builds one song as a search answer holds it, with i in each of its texts so that a row or id
// shows which song it came from. The second singer is there to show that a row names only the
// first. An empty songname, the default, turns into "Song i", so a test that needs an empty title
// must reach it another way, such as with mark-up or null. Values of other kinds go in as they
// are.
QJsonObject song(int i, const QJsonValue& songname = QString())
{
    return QJsonObject{
        {QStringLiteral("singer"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("歌手%1").arg(i)}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("second")}}}},
        {QStringLiteral("songname"),
         songname.isString() && songname.toString().isEmpty() ? QJsonValue(QStringLiteral("Song %1").arg(i))
                                                              : songname},
        {QStringLiteral("albumname"), QStringLiteral("专辑%1").arg(i)},
        {QStringLiteral("songmid"), QStringLiteral("mid%1").arg(i)},
    };
}

// Wraps the songs under "song_list", the key the readers in answers look for.
QJsonDocument answerWith(const QJsonArray& songs)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("song_list"), songs}});
}

// Songs numbered from 0, so that a song's number equals its place in the list and the index its
// row should start with.
QJsonArray songs(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(song(i));
    return list;
}

}  // namespace

// Qt Test calls each private slot as a test and runs the slot of the same name ending in _data
// first, to fill its table. The test body then runs once for each row, and QFETCH must use the
// column's exact name and type. Most bodies hold one comparison, so a new case usually needs just
// a new row.
class RulesTest : public QObject {
    Q_OBJECT

private slots:
    // The expected titles show the order of the rules: the first ten code points are taken, and
    // only then is the text from "<sup" to the end of its line removed, along with line breaks.
    // Swapping the two steps would change the rows where the tag straddles the tenth character.
    void cutTitle_data()
    {
        QTest::addColumn<QString>("songname");
        QTest::addColumn<QString>("title");
        QTest::newRow("short-whole") << QStringLiteral("晴天") << QStringLiteral("晴天");
        QTest::newRow("ten-letters") << QStringLiteral("abcdefghij") << QStringLiteral("abcdefghij");
        QTest::newRow("twelve-letters") << QStringLiteral("abcdefghijkl") << QStringLiteral("abcdefghij");
        QTest::newRow("sup-after-four") << QStringLiteral("abcd<sup>Live</sup> and more") << QStringLiteral("abcd");
        // The tag starts at the twelfth character, outside the ten that are looked at, so it plays
        // no part and the result is a plain cut.
        QTest::newRow("sup-after-tenth-unseen")
            << QStringLiteral("abcdefghijk<sup>1</sup>") << QStringLiteral("abcdefghij");
        // Seven letters leave room for three characters of the tag. "<su" is not enough to be
        // recognised, so it stays in the title; the next two rows leave "<s" and "<" in the same
        // way.
        QTest::newRow("sup-at-eighth") << QStringLiteral("abcdefg<sup>") << QStringLiteral("abcdefg<su");
        QTest::newRow("sup-at-ninth") << QStringLiteral("abcdefgh<sup>") << QStringLiteral("abcdefgh<s");
        QTest::newRow("sup-at-tenth") << QStringLiteral("abcdefghi<sup>") << QStringLiteral("abcdefghi<");
        // The ten characters here are "abcdef<sup", without the closing bracket. That the title is
        // still cut shows that "<sup" alone is the mark, not the full "<sup>".
        QTest::newRow("sup-at-seventh") << QStringLiteral("abcdef<sup>") << QStringLiteral("abcdef");
        QTest::newRow("starts-with-sup") << QStringLiteral("<sup>1</sup>abc") << QString();
        // The removal ends at the line feed, not at the end of the title: "<sup>" goes, the line
        // feed goes, and "bc" joins up with "a".
        QTest::newRow("sup-stops-at-line-feed") << QStringLiteral("a<sup>\nbc") << QStringLiteral("abc");
        QTest::newRow("sup-with-crlf") << QStringLiteral("a<sup>\r\nbc") << QStringLiteral("abc");
        QTest::newRow("line-feed-kept-sides") << QStringLiteral("ab\ncd\r\nef") << QStringLiteral("abcdef");
        // Eleven symbols of two UTF-16 units each give ten symbols. Counting QChars instead would
        // keep five.
        QTest::newRow("beyond-bmp-counts-one") << QStringLiteral("🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵") << QStringLiteral("🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵");
        QTest::newRow("beyond-bmp-mixed")
            << QStringLiteral("一二三四五六七八九🎵十") << QStringLiteral("一二三四五六七八九🎵");
        QTest::newRow("empty") << QString() << QString();
        // Half a surrogate pair counts as one character and comes out as U+FFFD. The input is
        // exactly ten long, so the "y" after the line feed is still within the cut.
        QTest::newRow("lone-surrogate") << QStringLiteral("a") + QChar(0xDFB5) + QStringLiteral("<sup>x\ny")
                                        << QStringLiteral("a\uFFFDy");
    }

    void cutTitle()
    {
        QFETCH(QString, songname);
        QFETCH(QString, title);
        QCOMPARE(rules::cutTitle(songname), title);
    }

    // What a track's tags carry: the service's mark-up gone, references decoded, spaces tidied.
    void tagText_data()
    {
        QTest::addColumn<QString>("served");
        QTest::addColumn<QString>("tagged");
        // A tag leaves a space behind, so the words on its two sides do not run together. The
        // space left by the closing tag is at the end and is trimmed.
        QTest::newRow("sup-element") << QStringLiteral("晴天<sup>Live</sup>") << QStringLiteral("晴天 Live");
        QTest::newRow("line-break-elements")
            << QStringLiteral("一<br>二<br/>三<BR />四") << QStringLiteral("一 二 三 四");
        // The space in place of "</span>" meets the one already before "Chou", and the two become
        // one.
        QTest::newRow("attributes") << QStringLiteral("<span class=\"x\">Jay</span> Chou")
                                    << QStringLiteral("Jay Chou");
        QTest::newRow("named-references") << QStringLiteral("Tom &amp; Jerry &lt;3 &quot;hi&quot; &apos;s&nbsp;x")
                                          << QStringLiteral("Tom & Jerry <3 \"hi\" 's x");
        QTest::newRow("numeric-references") << QStringLiteral("&#26228;&#x5929;&#X21;") << QStringLiteral("晴天!");
        // Tags are removed before references are decoded. In the other order the decoded "<sup>"
        // would be taken for mark-up and lost, although the service meant it as text.
        QTest::newRow("decoded-text-stays")
            << QStringLiteral("&lt;sup&gt;1&lt;/sup&gt;") << QStringLiteral("<sup>1</sup>");
        // A reference that names no known entity or no valid character stays as typed: zero, a
        // surrogate (D800) and a number above 10FFFF are such. A bare "&" is left alone too.
        QTest::newRow("unknown-and-bad-references") << QStringLiteral("&bogus; &#0; &#xD800; &#x110000; & ;")
                                                    << QStringLiteral("&bogus; &#0; &#xD800; &#x110000; & ;");
        // An angle bracket followed by a space or a digit does not open a tag, so "b" between the
        // two brackets survives.
        QTest::newRow("lone-angle-brackets") << QStringLiteral("a < b > c <3") << QStringLiteral("a < b > c <3");
        // U+3000, the ideographic space, counts as white space like the tab and the line feed.
        QTest::newRow("white-space-collapsed") << QStringLiteral("  a\t\tb\n\nc\u3000d  ") << QStringLiteral("a b c d");
        // Direction controls and control characters turn into a space here, while trackFileName
        // drops them.
        QTest::newRow("controls-are-spaces") << QStringLiteral("a\u202Eb\u0007c") << QStringLiteral("a b c");
        QTest::newRow("only-mark-up") << QStringLiteral("<sup></sup>") << QString();
        // Reading stops at exactly kTagSourceMax characters: the "b" is the first one past the cap
        // and must be missing, while all of the "a"s must be there.
        QTest::newRow("long-text-read-to-its-cap") << QString(rules::kTagSourceMax, QLatin1Char('a'))
                + QStringLiteral("b") << QString(rules::kTagSourceMax, QLatin1Char('a'));
    }

    void tagText()
    {
        QFETCH(QString, served);
        QFETCH(QString, tagged);
        QCOMPARE(rules::tagText(served), tagged);
    }

    // A row is the index, a colon, the first singer, the title, the album label and the album,
    // with two spaces between them. Rows and ids run in parallel, so the id of row 14 is the last
    // one, and songs 15 to 19 are left out of both lists.
    void twentySongsGiveFifteenRows()
    {
        const answers::SearchRows found = answers::readSearchAnswer(answerWith(songs(20)));
        QCOMPARE(found.rows.size(), 15);
        QCOMPARE(found.ids.size(), 15);
        QCOMPARE(found.rows.first(), QStringLiteral("0:歌手0  Song 0  专辑：  专辑0"));
        QCOMPARE(found.rows.last(), QStringLiteral("14:歌手14  Song 14  专辑：  专辑14"));
        QCOMPARE(found.ids.last(), QStringLiteral("mid14"));
    }

    // A list shorter than fifteen is given as it is, with nothing added to fill it up.
    void threeSongsGiveThreeRows()
    {
        const answers::SearchRows found = answers::readSearchAnswer(answerWith(songs(3)));
        QCOMPARE(found.rows,
                 QStringList({QStringLiteral("0:歌手0  Song 0  专辑：  专辑0"),
                              QStringLiteral("1:歌手1  Song 1  专辑：  专辑1"),
                              QStringLiteral("2:歌手2  Song 2  专辑：  专辑2")}));
        QCOMPARE(found.ids, QStringList({QStringLiteral("mid0"), QStringLiteral("mid1"), QStringLiteral("mid2")}));
    }

    void rowWithMarkupAndEmptyTitle()
    {
        // The first title is cut to nothing because it starts with "<sup". Its row keeps both
        // pairs of separating spaces, hence the four spaces in a row; an empty title does not
        // break the song.
        QJsonArray list{song(0, QStringLiteral("<sup>Live</sup>")), song(1, QStringLiteral("晴天<sup>Live</sup>"))};
        const answers::SearchRows found = answers::readSearchAnswer(answerWith(list));
        QCOMPARE(
            found.rows,
            QStringList({QStringLiteral("0:歌手0    专辑：  专辑0"), QStringLiteral("1:歌手1  晴天  专辑：  专辑1")}));
    }

    // The terminal program's reader: the same songs as the rows, the title uncut, mark-up kept.
    void searchSongsKeepTitleInFull()
    {
        // Sixteen songs would give fifteen, but the third has no singer, so reading ends there
        // with two. The first title has ten characters before its tag, which a row would cut to
        // those ten.
        QJsonArray list = songs(16);
        list[0] = song(0, QStringLiteral("一二三四五六七八九十<sup>Live</sup>"));
        list[2] = QJsonObject{{QStringLiteral("songname"), QStringLiteral("broken")}};
        const QList<answers::SearchSong> found = answers::readSearchSongs(answerWith(list));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).title, QStringLiteral("一二三四五六七八九十<sup>Live</sup>"));
        QCOMPARE(found.at(0).singer, QStringLiteral("歌手0"));
        QCOMPARE(found.at(1).album, QStringLiteral("专辑1"));
        QCOMPARE(found.at(1).id, QStringLiteral("mid1"));
        QCOMPARE(answers::readSearchSongs(answerWith(songs(20))).size(), 15);
    }

    // Numbers are shown as text and null as an empty title, but a boolean or an array breaks the
    // song. Null is not the same as a lacking songname, which also breaks it, as
    // brokenSongEndsTheList shows.
    void songnameOfOtherKinds_data()
    {
        QTest::addColumn<QJsonValue>("songname");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("title");
        QTest::newRow("integer") << QJsonValue(1999) << 1 << QStringLiteral("1999");
        QTest::newRow("fraction") << QJsonValue(2.5) << 1 << QStringLiteral("2.5");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 1 << QString();
        QTest::newRow("boolean-breaks") << QJsonValue(true) << 0 << QString();
        QTest::newRow("array-breaks") << QJsonValue(QJsonArray{1}) << 0 << QString();
    }

    void songnameOfOtherKinds()
    {
        QFETCH(QJsonValue, songname);
        QFETCH(int, rows);
        QFETCH(QString, title);
        const answers::SearchRows found = answers::readSearchAnswer(answerWith({song(0, songname)}));
        QCOMPARE(found.rows.size(), rows);
        // first() must not be called on an empty list, so the text is compared only where a row is
        // expected.
        if (rows == 1)
            QCOMPARE(found.rows.first(), QStringLiteral("0:歌手0  %1  专辑：  专辑0").arg(title));
    }

    // Each row spoils one field of an otherwise good song. A field that is lacking and one of the
    // wrong kind have the same effect, and the checks reach into the first singer's name.
    void brokenSongEndsTheList_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");  // undefined removes the field
        QTest::newRow("no-singer") << QStringLiteral("singer") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty-singer") << QStringLiteral("singer") << QJsonValue(QJsonArray{});
        QTest::newRow("singer-not-array") << QStringLiteral("singer") << QJsonValue(QStringLiteral("x"));
        QTest::newRow("singer-name-number")
            << QStringLiteral("singer") << QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("name"), 5}}});
        QTest::newRow("singer-not-object") << QStringLiteral("singer") << QJsonValue(QJsonArray{QStringLiteral("x")});
        QTest::newRow("no-songname") << QStringLiteral("songname") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("album-number") << QStringLiteral("albumname") << QJsonValue(3);
        QTest::newRow("no-album") << QStringLiteral("albumname") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no-songmid") << QStringLiteral("songmid") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("songmid-object") << QStringLiteral("songmid") << QJsonValue(QJsonObject{});
    }

    void brokenSongEndsTheList()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        // The broken song is tried as the first, in the middle and as the last that can be shown.
        // The rows before it stay and nothing after it is read: broken at 4 gives 4 rows, and
        // broken at 14 gives 14, without song 15 moving up to fill the place.
        for (const int broken : {0, 4, 14}) {
            QJsonArray list = songs(20);
            QJsonObject bad = list.at(broken).toObject();
            if (value.isUndefined())
                bad.remove(field);
            else
                bad.insert(field, value);
            // toObject() gave a copy, so the changed song has to be put back into the list.
            list.replace(broken, bad);
            const answers::SearchRows found = answers::readSearchAnswer(answerWith(list));
            QCOMPARE(found.rows.size(), broken);
            QCOMPARE(found.ids.size(), broken);
        }
    }

    // Answers of the wrong shape give no rows rather than an error. In the top-level array the
    // list lies one level too deep to be found, and in the last row the first song is a number,
    // which ends the list at once.
    void answersWithoutSongList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no-song-list") << QByteArray(R"({"error":"x"})");
        QTest::newRow("song-list-object") << QByteArray(R"({"song_list":{"0":1}})");
        QTest::newRow("top-level-array") << QByteArray(R"([{"song_list":[]}])");
        QTest::newRow("song-not-object") << QByteArray(R"({"song_list":[7]})");
    }

    void answersWithoutSongList()
    {
        QFETCH(QByteArray, json);
        QCOMPARE(answers::readSearchAnswer(QJsonDocument::fromJson(json)).rows.size(), 0);
    }

    // What is kept of a search answer reads as the whole answer does, and holds no more than
    // fifteen songs and the service's words.
    void keptSearchAnswer_data()
    {
        QTest::addColumn<QJsonDocument>("answer");
        // The fourth song has only a songname, of a kind that breaks it. The kept answer must
        // still end after three rows, so the trimming may neither skip the broken song nor let the
        // songs behind it move up.
        QJsonArray broken = songs(20);
        broken.replace(3, QJsonObject{{QStringLiteral("songname"), true}});
        // An answer far larger than what may be kept, both by its number of songs and by a field
        // that none of the readers compared here need.
        QJsonObject many = answerWith(songs(60000)).object();
        many.insert(QStringLiteral("padding"), QString(100000, QLatin1Char('x')));
        QTest::newRow("thousands of songs") << QJsonDocument(many);
        QTest::newRow("three songs") << answerWith(songs(3));
        QTest::newRow("a broken fourth") << answerWith(broken);
        QTest::newRow("error and songs") << QJsonDocument(QJsonObject{
            {QStringLiteral("error"), QStringLiteral("rate limited")}, {QStringLiteral("song_list"), songs(2)}});
        // Here the service's words are not plain text but an object, and there are no songs.
        // serviceWords must give the same for the kept answer as for the whole one.
        QTest::newRow("msg only") << QJsonDocument(
            QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QJsonObject{{QStringLiteral("a"), 1}}}});
        // A "song_list" of the wrong kind gives no rows, but its presence is compared as well, so
        // the key must not vanish from what is kept.
        QTest::newRow("song_list an object")
            << QJsonDocument(QJsonObject{{QStringLiteral("song_list"), QJsonObject{{QStringLiteral("0"), song(0)}}}});
        QTest::newRow("top-level array") << QJsonDocument(QJsonArray{answerWith(songs(2)).object()});
    }

    void keptSearchAnswer()
    {
        QFETCH(QJsonDocument, answer);
        // The kept answer is not compared with a fixed document but read by the same functions as
        // the whole one. Its layout may therefore change as long as the readers get the same from
        // both.
        const QJsonDocument kept = answers::searchAnswerKept(answer);
        QCOMPARE(answers::readSearchAnswer(kept).rows, answers::readSearchAnswer(answer).rows);
        QCOMPARE(answers::readSearchAnswer(kept).ids, answers::readSearchAnswer(answer).ids);
        QCOMPARE(answers::readSearchSongs(kept).size(), answers::readSearchSongs(answer).size());
        // The sizes were compared just above, and a failed QCOMPARE leaves the function, so index
        // i is within both lists.
        for (qsizetype i = 0; i < answers::readSearchSongs(kept).size(); ++i)
            QCOMPARE(answers::readSearchSongs(kept).at(i).singers, answers::readSearchSongs(answer).at(i).singers);
        QCOMPARE(answers::serviceWords(kept), answers::serviceWords(answer));
        // Compared on its own, since the readers give no rows both for a lacking list and for one
        // of the wrong kind.
        QCOMPARE(kept.object().contains(QStringLiteral("song_list")),
                 answer.object().contains(QStringLiteral("song_list")));
        // This holds for each row of the table, the one with 60000 songs included. Fifteen songs
        // of the shape made by song() take about 1.7 kB of compact JSON, so the limit leaves room
        // for them and the service's words but not for the padding.
        QVERIFY(kept.toJson(QJsonDocument::Compact).size() < 4096);
    }

    // The number is the first unbroken run of decimal digits in the row's text, wherever it
    // stands. What matters is which run comes first and what happens when it does not fit a
    // number.
    void firstDigitRun_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qlonglong>("value");  // -1: too large to index anything
        // Singer, title and album hold digits of their own, which must not win over the index at
        // the front. From 10 on the index has two digits, and both must be read: row 12 gives 12,
        // not 1.
        for (int i = 0; i < 15; ++i)
            QTest::addRow("row-%d", i) << rules::resultRow(i, QStringLiteral("歌手9"), QStringLiteral("7"),
                                                           QStringLiteral("8"))
                                       << true << qlonglong(i);
        // A label that holds digits supplies the number, since it stands before the other digits
        // in the row.
        QTest::newRow("sorry-24aac") << rules::sorryRow(QStringLiteral("24AAC")) << true << 24LL;
        QTest::newRow("sorry-128mp3") << rules::sorryRow(QStringLiteral("128MP3")) << true << 128LL;
        QTest::newRow("sorry-320mp3") << rules::sorryRow(QStringLiteral("320MP3")) << true << 320LL;
        // "APE" has no digit, so the run found is the 128 in the rest of the row's wording. A
        // change to that wording would change this result.
        QTest::newRow("sorry-ape") << rules::sorryRow(QStringLiteral("APE")) << true << 128LL;
        QTest::newRow("sorry-mv") << rules::sorryRow(QStringLiteral("MV")) << true << 128LL;
        // A label that was typed in counts in the same way as a known one: its 2 is found before
        // the 128.
        QTest::newRow("typed-label-digits") << rules::sorryRow(QStringLiteral("FLAC2")) << true << 2LL;
        QTest::newRow("leading-zeros") << QStringLiteral("007:x") << true << 7LL;
        // Decimal digits of other scripts count with their value, as the full-width and
        // Arabic-Indic rows show.
        QTest::newRow("full-width") << QStringLiteral("３:歌") << true << 3LL;
        QTest::newRow("full-width-run") << QStringLiteral("x１２y") << true << 12LL;
        QTest::newRow("arabic-indic") << QStringLiteral("\u0664") << true << 4LL;
        // This digit takes two UTF-16 units, so it is found only when the row is read by code
        // point and not by QChar.
        QTest::newRow("beyond-bmp-digit") << QStringLiteral("𝟗") << true << 9LL;
        // A run too long for a number is still present but has no value, which is different from a
        // row without digits.
        QTest::newRow("thirty-digits") << QString(30, QLatin1Char('9')) << true << -1LL;
        // The search does not go on to the 3 after the first run has proved too large.
        QTest::newRow("huge-then-small") << QString(25, QLatin1Char('1')) + QStringLiteral(" 3") << true << -1LL;
        QTest::newRow("no-digit-waiting") << rules::kWaitingRow << false << 0LL;
        QTest::newRow("no-digit-prompt") << rules::kPromptRow << false << 0LL;
        QTest::newRow("no-digit-saved") << rules::kFirstSavedRow << false << 0LL;
        QTest::newRow("no-digit-saved-second") << rules::kSecondSavedRow << false << 0LL;
        // A Roman numeral character has a numeric value in Unicode but is not a decimal digit, so
        // it does not count.
        QTest::newRow("roman-numeral-not-decimal") << QStringLiteral("Ⅻ") << false << 0LL;
    }

    void firstDigitRun()
    {
        QFETCH(QString, row);
        QFETCH(bool, present);
        QFETCH(qlonglong, value);
        const rules::DigitRun run = rules::firstDigitRun(row);
        QCOMPARE(run.present, present);
        // Where no run is expected, the 0 in the table only fills the column. A run without a
        // value is compared as -1, which no digit run can give by itself.
        if (present)
            QCOMPARE(run.value ? qlonglong(*run.value) : -1LL, value);
    }

    // The expected names show the order of the steps: forbidden and control characters are
    // dropped, then leading dots, and then the name is cut so that it fits together with the dot
    // and the extension.
    void trackFileName_data()
    {
        QTest::addColumn<QString>("saveName");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << QStringLiteral("晴天__周杰伦") << QStringLiteral("MP3")
                               << QStringLiteral("晴天__周杰伦.MP3");
        QTest::newRow("slash-and-colon") << QStringLiteral("AC/DC__Singer: X") << QStringLiteral("ACC")
                                         << QStringLiteral("ACDC__Singer X.ACC");
        // The nine characters are dropped, not replaced, so two different save names can end up as
        // the same file name.
        QTest::newRow("all-nine") << QStringLiteral("a\\b/c:d*e?f\"g<h>i|j__k") << QStringLiteral("APE")
                                  << QStringLiteral("abcdefghij__k.APE");
        QTest::newRow("empty-both") << QStringLiteral("__") << QStringLiteral("MP4") << QStringLiteral("__.MP4");
        // Only dots at the very start are removed. Here a space comes first, so this name keeps
        // its dots and its spaces.
        QTest::newRow("spaces-inner-dots-kept")
            << QStringLiteral(" a. b..__c. ") << QStringLiteral("MP3") << QStringLiteral(" a. b..__c. .MP3");
        // A lone surrogate (JSON "\udfb5") must not shield the characters after it.
        QTest::newRow("after-lone-surrogate")
            << QStringLiteral("a") + QChar(0xdfb5) + QStringLiteral("/../..\\x__y|z") << QStringLiteral("MP3")
            << QStringLiteral("a") + QChar(0xdfb5) + QStringLiteral("....x__yz.MP3");
        // Without its slashes the name is "....evil", and the four dots now at its start go as
        // well.
        QTest::newRow("no-way-up") << QStringLiteral("../../evil") + QChar(0xdfb5) + QStringLiteral("__s")
                                   << QStringLiteral("MP3")
                                   << QStringLiteral("evil") + QChar(0xdfb5) + QStringLiteral("__s.MP3");
        QTest::newRow("singer-line-feed")
            << QStringLiteral("歌__甲\n乙\r\n丙") << QStringLiteral("MP3") << QStringLiteral("歌__甲乙丙.MP3");
        QTest::newRow("singer-right-to-left-override")
            << QStringLiteral("歌__甲\u202E3PM.exe") << QStringLiteral("MP3") << QStringLiteral("歌__甲3PM.exe.MP3");
        // The controls from U+202A to U+202E and from U+2066 to U+2069 are dropped. U+202F, right
        // after the first range, is a narrow space and stays, which guards the end of that range.
        QTest::newRow("every-direction-control")
            << QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202Ff\u2066g\u2067h\u2068i\u2069__j")
            << QStringLiteral("MP3") << QStringLiteral("abcde\u202Ffghi__j.MP3");
        // Besides the C0 controls, this covers DEL, the C1 controls and the Unicode line and
        // paragraph separators.
        QTest::newRow("control-characters") << QStringLiteral("a\tb\u001bc\u007fd\u0085e\u009f\u2028\u2029__f")
                                            << QStringLiteral("APE") << QStringLiteral("abcde__f.APE");
        // A NUL stays, so that the save refuses the name instead of saving a changed one.
        QTest::newRow("nul-kept") << QStringLiteral("x") + QChar(0) + QStringLiteral("y__s") << QStringLiteral("MP3")
                                  << QStringLiteral("x") + QChar(0) + QStringLiteral("y__s.MP3");
        QTest::newRow("leading-dots") << QStringLiteral("...hidden__s") << QStringLiteral("MP3")
                                      << QStringLiteral("hidden__s.MP3");
        // The override hides the dot from a check of the first character. It must be dropped
        // before leading dots are looked for, or the file would be saved as ".x__s.MP3".
        QTest::newRow("dot-behind-override")
            << QStringLiteral("\u202E.x__s") << QStringLiteral("MP3") << QStringLiteral("x__s.MP3");
        QTest::newRow("only-dots") << QStringLiteral("..__") << QStringLiteral("MP3") << QStringLiteral("__.MP3");
        // Names within 200 bytes of UTF-8, cut at a character boundary, the extension kept.
        QTest::newRow("200-bytes-whole") << QString(196, QLatin1Char('a')) << QStringLiteral("MP3")
                                         << QString(196, QLatin1Char('a')) + QStringLiteral(".MP3");
        // The name and ".MP3" would come to 201 bytes. The cut takes one letter from the name, not
        // from the extension.
        QTest::newRow("201-bytes-cut") << QString(197, QLatin1Char('a')) << QStringLiteral("MP3")
                                       << QString(196, QLatin1Char('a')) + QStringLiteral(".MP3");
        // With four bytes for ".ACC", 196 are left for the name. 65 characters of three bytes take
        // 195, and a 66th would need 198, so one byte stays unused.
        QTest::newRow("chinese-cut-between-characters")
            << QString(100, QChar(0x957f)) + QStringLiteral("__替身") << QStringLiteral("ACC")
            << QString(65, QChar(0x957f)) + QStringLiteral(".ACC");
        // One letter and 48 symbols of four bytes make 193 bytes; a 49th would make 197, one more
        // than the 196 left beside ".MP4".
        QTest::newRow("beyond-bmp-never-split")
            << QStringLiteral("a") + QStringLiteral("🎵").repeated(60) << QStringLiteral("MP4")
            << QStringLiteral("a") + QStringLiteral("🎵").repeated(48) + QStringLiteral(".MP4");
        // The "e" alone would fit as byte 195, but its combining accent takes two more bytes and
        // passes 196. The two are treated as one character, so both go instead of leaving a bare
        // "e".
        QTest::newRow("accent-kept-with-letter")
            << QString(194, QLatin1Char('a')) + QStringLiteral("e\u0301x") << QStringLiteral("MP3")
            << QString(194, QLatin1Char('a')) + QStringLiteral(".MP3");
        // Dropped characters do not use up any of the budget. If the cut came first, the 100
        // slashes would cost the name most of its letters.
        QTest::newRow("forbidden-gone-before-cut")
            << QString(100, QLatin1Char('/')) + QString(196, QLatin1Char('b')) << QStringLiteral("MP3")
            << QString(196, QLatin1Char('b')) + QStringLiteral(".MP3");
        // A high surrogate without its other half must not swallow the "?" behind it as if the two
        // were a pair.
        QTest::newRow("after-lone-high-surrogate")
            << QStringLiteral("b:") + QChar(0xd83c) + QStringLiteral("?c/__d") << QStringLiteral("APE")
            << QStringLiteral("b") + QChar(0xd83c) + QStringLiteral("c__d.APE");
    }

    void trackFileName()
    {
        QFETCH(QString, saveName);
        QFETCH(QString, extension);
        QFETCH(QString, fileName);
        QCOMPARE(rules::trackFileName(saveName, extension), fileName);
        // The name equals the expected one by now, so this checks both the result and that a newly
        // added row keeps to the limit.
        QVERIFY(fileName.toUtf8().size() <= rules::kFileNameBytes);
    }

    // Singer and album: every control character and direction control is a space; the
    // title keeps its own rules.
    void spoofingInRows_data()
    {
        QTest::addColumn<QString>("singer");
        QTest::addColumn<QString>("songname");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("row");
        // Left as it is, the line feed would let a singer's name draw what looks like a second
        // result row, "1:乙".
        QTest::newRow("singer-line-feed") << QStringLiteral("甲\n1:乙") << QStringLiteral("歌") << QStringLiteral("专")
                                          << QStringLiteral("0:甲 1:乙  歌  专辑：  专");
        // Each of the two characters becomes its own space. Rows do not collapse spaces as tagText
        // does.
        QTest::newRow("singer-crlf") << QStringLiteral("甲\r\n乙") << QStringLiteral("歌") << QStringLiteral("专")
                                     << QStringLiteral("0:甲  乙  歌  专辑：  专");
        QTest::newRow("singer-right-to-left-override")
            << QStringLiteral("甲\u202E乙") << QStringLiteral("歌") << QStringLiteral("专")
            << QStringLiteral("0:甲 乙  歌  专辑：  专");
        QTest::newRow("album-controls") << QStringLiteral("甲") << QStringLiteral("歌")
                                        << QStringLiteral("a\u2066b\tc\u0000d\u2029e")
                                        << QStringLiteral("0:甲  歌  专辑：  a b c d e");
        // In the title only the line feed goes; the tab and the direction override stay as served.
        QTest::newRow("title-rules-unchanged")
            << QStringLiteral("甲") << QStringLiteral("a\tb\u202Ec\nd") << QStringLiteral("专")
            << QStringLiteral("0:甲  a\tb\u202Ecd  专辑：  专");

        // Singer and album show their first 200 code points; a character outside the BMP counts once.
        const QString emoji = QStringLiteral("\U0001F600");
        // The line feed is the 200th character and becomes the last space shown; the override and
        // "tail" are beyond the cut. Together with the two separating spaces this makes three.
        QTest::newRow("singer-cut") << QString(199, QLatin1Char('s')) + QStringLiteral("\n\u202Etail")
                                    << QStringLiteral("歌") << QStringLiteral("专")
                                    << QStringLiteral("0:") + QString(199, QLatin1Char('s'))
                + QStringLiteral("   歌  专辑：  专");
        // The symbol is the 200th code point but takes the 200th and 201st UTF-16 units. A cut by
        // QChar would leave half of it.
        QTest::newRow("album-cut-after-pair")
            << QStringLiteral("甲") << QStringLiteral("歌")
            << QString(199, QLatin1Char('a')) + emoji + QStringLiteral("b")
            << QStringLiteral("0:甲  歌  专辑：  ") + QString(199, QLatin1Char('a')) + emoji;
        QTest::newRow("pairs-count-once")
            << emoji.repeated(201) << QStringLiteral("歌") << QStringLiteral("专")
            << QStringLiteral("0:") + emoji.repeated(200) + QStringLiteral("  歌  专辑：  专");
        // A surrogate without a partner counts as one character and is shown unchanged, unlike in
        // cutTitle, where it becomes U+FFFD.
        QTest::newRow("lone-surrogates-count-once")
            << QString(201, QChar(0xd83d)) << QStringLiteral("歌") << QStringLiteral("专")
            << QStringLiteral("0:") + QString(200, QChar(0xd83d)) + QStringLiteral("  歌  专辑：  专");
    }

    void spoofingInRows()
    {
        QFETCH(QString, singer);
        QFETCH(QString, songname);
        QFETCH(QString, album);
        QFETCH(QString, row);
        const QJsonObject song{
            {QStringLiteral("singer"), QJsonArray{QJsonObject{{QStringLiteral("name"), singer}}}},
            {QStringLiteral("songname"), songname},
            {QStringLiteral("albumname"), album},
            {QStringLiteral("songmid"), QStringLiteral("m")},
        };
        const answers::SearchRows found = answers::readSearchAnswer(answerWith({song}));
        QCOMPARE(found.rows, QStringList{row});
        QCOMPARE(found.ids, QStringList{QStringLiteral("m")});
    }

    // A singer of 15 million characters, in an answer just under the 16 MiB cap, gives its row
    // at once; the terminal program still gets the singer whole.
    void hugeSingerGivesACutRow()
    {
        // The first 200 code points are 甲, the line feed, 乙, 196 "x" and the symbol. The symbol
        // takes two UTF-16 units, so they make 201 units, and the "y"s bring the text to exactly
        // 15,000,000. The row's cut therefore falls right after a surrogate pair.
        const QByteArray singer = QByteArrayLiteral("甲\\n乙") + QByteArray(196, 'x') + QByteArrayLiteral("😀")
            + QByteArray(15'000'000 - 201, 'y');
        const QByteArray json = QByteArrayLiteral("{\"song_list\":[{\"singer\":[{\"name\":\"") + singer
            + QByteArrayLiteral("\"}],\"songname\":\"歌\",\"albumname\":\"专\",\"songmid\":\"m\"}]}");
        QVERIFY(json.size() < 16 * 1024 * 1024);
        const QJsonDocument answer = QJsonDocument::fromJson(json);
        // The clock starts after the JSON has been parsed, so only the making of the row is timed.
        // A reader that cleaned the whole name before cutting it would do work in step with its
        // length.
        QElapsedTimer clock;
        clock.start();
        const answers::SearchRows found = answers::readSearchAnswer(answer);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(found.rows,
                 QStringList{QStringLiteral("0:甲 乙") + QString(196, QLatin1Char('x'))
                             + QStringLiteral("\U0001F600  歌  专辑：  专")});
        QVERIFY2(elapsed < 1000, QByteArray::number(elapsed).constData());
        const QList<answers::SearchSong> songs = answers::readSearchSongs(answer);
        QCOMPARE(songs.size(), 1);
        QCOMPARE(songs.first().singer.size(), 15'000'000);
        // The whole singer still has its line feed turned into a space, as in the row.
        QVERIFY(songs.first().singer.startsWith(QStringLiteral("甲 乙x")));
    }

    void tables()
    {
        // A text that is not a key gives nullopt, not an empty string, so callers can tell the two
        // apart. "QQ " with its space at the end is such a text, as the lookup does not trim.
        QCOMPARE(rules::dict_sousuo(QStringLiteral("网易")), std::optional<QString>(QStringLiteral("wy")));
        QCOMPARE(rules::dict_sousuo(QStringLiteral("qq")), std::nullopt);
        QCOMPARE(rules::dict_sousuo(QStringLiteral("QQ ")), std::nullopt);
        QCOMPARE(rules::geshi_dict(QStringLiteral("24AAC")), std::optional<QString>(QStringLiteral("ACC")));
        QCOMPARE(rules::geshi_dict(QStringLiteral("MV")), std::optional<QString>(QStringLiteral("MP4")));
        QCOMPARE(rules::geshi_dict(QStringLiteral("FLAC")), std::nullopt);
    }

    void songDetails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("urlid");  // empty: no pick
        QTest::addColumn<QString>("saveName");
        // The answer names the song, the singer and one path for each format. The label picks the
        // path, and the save name is the song and the singer joined by two underscores.
        const QByteArray good = R"({"song":"晴天","singer":"周杰伦","url":{"128MP3":"api.php?u=1&f=128"}})";
        QTest::newRow("present") << good << QStringLiteral("128MP3") << QStringLiteral("api.php?u=1&f=128")
                                 << QStringLiteral("晴天__周杰伦");
        QTest::newRow("format-lacking") << good << QStringLiteral("APE") << QString() << QString();
        // The label must match a key exactly; a space at its end already means that there is no
        // pick.
        QTest::newRow("label-not-trimmed") << good << QStringLiteral("128MP3 ") << QString() << QString();
        // The wanted path is there, but without a song there is no save name, so the whole pick is
        // refused. The rows after it show the same for a value of the wrong kind.
        QTest::newRow("no-song") << QByteArray(R"({"singer":"a","url":{"MV":"x"}})") << QStringLiteral("MV")
                                 << QString() << QString();
        QTest::newRow("singer-array") << QByteArray(R"({"song":"a","singer":[],"url":{"MV":"x"}})")
                                      << QStringLiteral("MV") << QString() << QString();
        QTest::newRow("url-not-object") << QByteArray(R"({"song":"a","singer":"b","url":"x"})") << QStringLiteral("MV")
                                        << QString() << QString();
        QTest::newRow("path-not-text") << QByteArray(R"({"song":"a","singer":"b","url":{"MV":3}})")
                                       << QStringLiteral("MV") << QString() << QString();
        // Empty names are still text, so the pick stands and its save name is just the two
        // underscores, a name that trackFileName also takes.
        QTest::newRow("empty-names") << QByteArray(R"({"song":"","singer":"","url":{"MV":"x"}})")
                                     << QStringLiteral("MV") << QStringLiteral("x") << QStringLiteral("__");
    }

    void songDetails()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QFETCH(QString, urlid);
        QFETCH(QString, saveName);
        const auto pick = answers::readSongDetails(QJsonDocument::fromJson(json), label);
        // An empty urlid in the table stands for no pick, so this table cannot hold a case in
        // which the service serves an empty path.
        QCOMPARE(pick.has_value(), !urlid.isEmpty());
        if (pick) {
            QCOMPARE(pick->urlid, urlid);
            QCOMPARE(pick->saveName, saveName);
        }
    }

    // Every singer a search row names, in order; the first stays the row's singer.
    void everySingerOfASearchRow()
    {
        // A later singer without a name is passed over and the song stays valid, while a bad first
        // singer breaks the song, as brokenSongEndsTheList shows. The line feed in the last name
        // becomes a space.
        QJsonObject withThree = song(0);
        withThree.insert(QStringLiteral("singer"),
                         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("甲")}}, QJsonObject{},
                                    QJsonObject{{QStringLiteral("name"), QStringLiteral("乙\n丙")}}});
        const QList<answers::SearchSong> found = answers::readSearchSongs(answerWith({withThree}));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().singer, QStringLiteral("甲"));
        QCOMPARE(found.first().singers, (QStringList{QStringLiteral("甲"), QStringLiteral("乙 丙")}));
    }

    // Beside its kind, a problem carries a text to show to the user: the unknown field without its
    // braces, the offending part, or the whole template, depending on the kind.
    void nameTemplateProblems_data()
    {
        using Kind = rules::NameTemplateProblem::Kind;
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");  // -1: it reads
        QTest::addColumn<QString>("named");
        QTest::newRow("three folders") << "{singer}/{album}/{title}.{ext}" << -1 << "";
        // A doubled brace stands for the brace itself. The text reads as a literal "{", the field
        // title and a literal "}".
        QTest::newRow("literal braces") << "{{{title}}}" << -1 << "";
        // Dots are refused only when they make up a whole component, as "." or "..".
        QTest::newRow("dots inside a name") << "a..b/{title}" << -1 << "";
        QTest::newRow("empty") << "" << int(Kind::Empty) << "";
        QTest::newRow("unknown field") << "{singer}/{titel}" << int(Kind::UnknownField) << "titel";
        // Field names are matched with their case, so "Title" is as unknown as a misspelt name.
        QTest::newRow("field in another case") << "{Title}" << int(Kind::UnknownField) << "Title";
        QTest::newRow("unclosed") << "{singer}/{title" << int(Kind::UnclosedBrace) << "{title";
        // A second opening brace before the first is closed makes the field unclosed, even though
        // a closing brace follows. The text runs from the first brace to the end.
        QTest::newRow("brace inside a field") << "{ti{tle}" << int(Kind::UnclosedBrace) << "{ti{tle}";
        QTest::newRow("closing alone") << "title}" << int(Kind::StrayBrace) << "}";
        QTest::newRow("absolute") << "/music/{title}" << int(Kind::Absolute) << "/music/{title}";
        QTest::newRow("backslash first") << "\\music\\{title}" << int(Kind::Absolute) << "\\music\\{title}";
        // A drive letter is enough to make a template absolute, even without a slash behind the
        // colon.
        QTest::newRow("drive") << "C:{title}" << int(Kind::Absolute) << "C:{title}";
        QTest::newRow("parent") << "{singer}/../{title}" << int(Kind::DotComponent) << "..";
        QTest::newRow("itself") << "./{title}" << int(Kind::DotComponent) << ".";
        QTest::newRow("double slash") << "{singer}//{title}" << int(Kind::EmptyComponent) << "{singer}//{title}";
        QTest::newRow("slash at the end") << "{singer}/" << int(Kind::EmptyComponent) << "{singer}/";
        // The template has ten components, but the text given with the problem is "8".
        QTest::newRow("too deep") << "a/b/c/d/e/f/g/h/i/{title}" << int(Kind::TooDeep) << "8";
    }

    void nameTemplateProblems()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, named);
        const rules::NameTemplateRead read = rules::readNameTemplate(text);
        QCOMPARE(read.nameTemplate.has_value(), kind < 0);
        // The problem is looked at only when there is no template.
        if (kind >= 0) {
            QCOMPARE(int(read.problem.kind), kind);
            QCOMPARE(read.problem.text, named);
        }
    }

    void templatedPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("singers");
        QTest::addColumn<QString>("album");
        QTest::addColumn<bool>("windowsRules");
        QTest::addColumn<QStringList>("path");
        const QStringList two{QStringLiteral("陈奕迅"), QStringLiteral("王菲")};
        const QStringList one{QStringLiteral("周杰伦")};
        // A template gives one list entry for each component, and the singers are joined by the
        // separator that the test passes in.
        QTest::newRow("folders") << "{singer}/{album}/{title}.{ext}"
                                 << "因为爱情" << two << "Stranger" << false
                                 << QStringList{"陈奕迅、王菲", "Stranger", "因为爱情.MP3"};
        // The template has no {ext}, so the dot and the extension are added to the last component.
        // Where {ext} is there already, as in the row above, it is not added twice.
        QTest::newRow("first singer, ext added")
            << "{first_singer}/{title}"
            << "因为爱情" << two << "" << false << QStringList{"陈奕迅", "因为爱情.MP3"};
        QTest::newRow("mark-up gone") << "{title}"
                                      << "晴天<sup>Live</sup>" << one << "" << false << QStringList{"晴天 Live.MP3"};
        // Title, singers and album come from the table; the other values here are the fixed ones
        // that the test body sets.
        QTest::newRow("every field") << "{library} {format} {id} {row} {query}.{ext}"
                                     << "t" << one << "" << false << QStringList{"QQ 320MP3 mid7 3 爱.MP3"};
        QTest::newRow("literal braces") << "{{{title}}}"
                                        << "晴天" << one << "" << false << QStringList{"{晴天}.MP3"};
        QTest::newRow("empty album") << "{album}/{title}"
                                     << "晴天" << one << "" << false << QStringList{"未知专辑", "晴天.MP3"};
        QTest::newRow("no singer") << "{singer}/{title}"
                                   << "晴天" << QStringList{} << "" << false << QStringList{"未知歌手", "晴天.MP3"};
        QTest::newRow("empty title") << "{title}"
                                     << "" << one << "" << false << QStringList{"未知标题.MP3"};
        // Slashes inside a field's value do not make folders. They are dropped, "....x" then loses
        // its leading dots, and the file stays inside the album's folder.
        QTest::newRow("climbing title") << "{album}/{title}"
                                        << "../../x" << one << "a" << false << QStringList{"a", "x.MP3"};
        QTest::newRow("absolute title") << "{title}"
                                        << "/etc/passwd" << one << "" << false << QStringList{"etcpasswd.MP3"};
        // An album that is only dots has nothing left after the cleaning, so it gets the same name
        // as an empty one instead of pointing to the parent folder.
        QTest::newRow("parent as album") << "{album}/{title}"
                                         << "t" << one << ".." << false << QStringList{"未知专辑", "t.MP3"};
        QTest::newRow("only dots") << "{title}"
                                   << "...." << one << "" << false << QStringList{"未知标题.MP3"};
        // The cleaning applies to each singer before they are joined, so the ".." leaves no
        // separator behind.
        QTest::newRow("dot singer passed over")
            << "{singer}"
            << "t" << QStringList{"..", "周杰伦"} << "" << false << QStringList{"周杰伦.MP3"};
        QTest::newRow("two singers, no album") << "{singer}"
                                               << "t" << two << "" << false << QStringList{"陈奕迅、王菲.MP3"};
        // The template is accepted because its first component is not just "..". The dots are
        // removed once the album is filled in: "..a" becomes "a".
        QTest::newRow("leading dots of a literal") << "..{album}/{title}"
                                                   << "t" << one << "a" << false << QStringList{"a", "t.MP3"};
        QTest::newRow("nothing left") << ":/{title}"
                                      << "t" << one << "" << false << QStringList{"未命名", "t.MP3"};
        QTest::newRow("spoofing characters")
            << "{title}" << QStringLiteral("a\u202Eb\u0001c") << one << "" << false << QStringList{"a b c.MP3"};
        QTest::newRow("device name kept on Linux") << "{album}/{title}"
                                                   << "NUL" << one << "CON" << false << QStringList{"CON", "NUL.MP3"};
        // Windows keeps names such as CON and NUL for devices, even with an extension behind them.
        // The underscore therefore goes before ".MP3", not after it.
        QTest::newRow("device names on Windows") << "{album}/{title}"
                                                 << "NUL" << one << "CON" << true << QStringList{"CON_", "NUL_.MP3"};
        // Windows does not keep dots and spaces at the end of a folder's name, so they are cut
        // here and the path given matches the folder on disk.
        QTest::newRow("trailing dots on Windows") << "{album}/{title}.{ext}"
                                                  << "t" << one << "Dot. " << true << QStringList{"Dot", "t.MP3"};
    }

    void templatedPath()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QStringList, singers);
        QFETCH(QString, album);
        QFETCH(bool, windowsRules);
        QFETCH(QStringList, path);
        const auto read = rules::readNameTemplate(text);
        // Ends the test for a row whose template does not read, before the optional is
        // dereferenced below.
        QVERIFY(read.nameTemplate);
        const rules::NameFields fields{.title = title,
                                       .singers = singers,
                                       .album = album,
                                       .library = QStringLiteral("QQ"),
                                       .format = QStringLiteral("320MP3"),
                                       .ext = QStringLiteral("MP3"),
                                       .id = QStringLiteral("mid7"),
                                       .row = QStringLiteral("3"),
                                       .query = QStringLiteral("爱")};
        // The Windows rules are chosen by an argument and not by the platform, so both sets are
        // tested wherever the test runs.
        QCOMPARE(rules::templatedPath(*read.nameTemplate, fields, QStringLiteral("、"), windowsRules), path);
    }

    // Each component within its byte budget, the file keeping its extension, the whole path
    // within its own; a character is never split.
    void templatedPathLengths()
    {
        // Each album and the title fill 900 bytes of UTF-8, far more than one component may have.
        // Even cut to 200 bytes each, seven components and six slashes would make 1406 bytes,
        // which puts the limit of the whole path to work as well.
        const auto read =
            rules::readNameTemplate(QStringLiteral("{album}/{album}/{album}/{album}/{album}/{album}/{title}"));
        QVERIFY(read.nameTemplate);
        const rules::NameFields fields{.title = QStringLiteral("曲").repeated(300),
                                       .singers = {},
                                       .album = QStringLiteral("集").repeated(300),
                                       .library = {},
                                       .format = {},
                                       .ext = QStringLiteral("MP3"),
                                       .id = {},
                                       .row = {},
                                       .query = {}};
        const QStringList path = rules::templatedPath(*read.nameTemplate, fields, QStringLiteral("、"), false);
        // The path is made to fit by shortening components, not by leaving folders out.
        QCOMPARE(path.size(), 7);
        QVERIFY(path.last().endsWith(QStringLiteral("曲.MP3")));
        QVERIFY(path.last().toUtf8().size() <= rules::kFileNameBytes);
        for (const QString& part : path) {
            QVERIFY(!part.isEmpty() && part.toUtf8().size() <= rules::kFileNameBytes);
            // A character cut in the middle of its UTF-8 bytes would be decoded as the replacement
            // character.
            QVERIFY(!part.contains(QChar::ReplacementCharacter));
        }
        QVERIFY(path.join(QLatin1Char('/')).toUtf8().size() <= rules::kRelativePathBytes);
        // The shortening must leave a folder a name that still says something, here at least two
        // characters.
        QVERIFY(path.first().startsWith(QStringLiteral("集集")));
    }
};

// Makes a main() with a QCoreApplication and no display, which is enough as nothing here draws.
// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(RulesTest)
#include "test_rules.moc"
