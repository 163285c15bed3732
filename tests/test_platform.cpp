// SPDX-License-Identifier: MIT
// What the system-dependent parts promise on every system this runs on (Linux, and Windows
// under Wine): the Windows name rules as plain logic, the rule that tells a track held open
// from other refusals, and the track file's storage on the system itself. With them, songdl's
// reading of a typed answer, which both systems' terminals feed.

#include "display_width.h"
#include "options.h"
#include "platform/char_width.h"
#include "row_answer.h"
#include "platform/replace_refusal.h"
#include "rules/rules.h"
#include "core/track_file.h"

#include "file_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Compares character widths, Windows-safe track names, the reading of two error numbers, a track
// file's storage and the parsing of row numbers with written-out expectations. A slot ending in
// _data fills a table, and the slot of the same name without that ending runs once for each of its
// rows, fetching the values by column name and type, so the two must change together. The Windows
// rules take a flag or plain numbers, which lets both systems' outcomes be compared on either one.
// The storage tests use the real file system, with a temporary folder of their own, so none leans
// on files another has left.
class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. The C library's widths depend on the
    // process's locale, so the setup has to come before characterColumns asks for any; under a
    // locale that is not UTF-8 the answers could differ.
    void initTestCase() { cli::useUtf8CharacterWidths(); }

    // songdl's columns: the C library's on Linux, Unicode's East Asian widths on Windows;
    // the two agree on what the program shows.
    void characterColumns_data()
    {
        // The code point travels as uint and becomes char32_t only at the call, so one column also
        // holds values past 16 bits such as 0x1F3B5.
        QTest::addColumn<uint>("character");
        QTest::addColumn<int>("columns");
        QTest::newRow("latin") << uint('a') << 1;
        QTest::newRow("digit") << uint('7') << 1;
        QTest::newRow("chinese") << uint(0x6D77) << 2;  // 海
        QTest::newRow("ideographic-space") << uint(0x3000) << 2;
        QTest::newRow("fullwidth-colon") << uint(0xFF1A) << 2;
        QTest::newRow("hangul") << uint(0xAC00) << 2;
        QTest::newRow("kana") << uint(0x30A2) << 2;
        // A combining mark is drawn over the character before it: e followed by U+0301 fills one
        // column in all. Counting the mark as one would shift what follows it in a row.
        QTest::newRow("combining-acute") << uint(0x0301) << 0;
        QTest::newRow("zero-width-space") << uint(0x200B) << 0;
        // Unicode gives the ellipsis and the division sign an ambiguous East Asian width, one
        // column or two by context. Here both count as one, so a text cut short with "…" grows by
        // a single column.
        QTest::newRow("ellipsis") << uint(0x2026) << 1;
        QTest::newRow("division-sign") << uint(0x00F7) << 1;
        // In UTF-16 this character is a pair of surrogates. The width belongs to the whole code
        // point, so the answer is 2 once, and callers must join the pair before asking.
        QTest::newRow("music-note-emoji") << uint(0x1F3B5) << 2;
        QTest::newRow("cjk-extension-b") << uint(0x20000) << 2;
    }

    void characterColumns()
    {
        QFETCH(uint, character);
        QFETCH(int, columns);
        QCOMPARE(cli::platform::characterColumns(char32_t(character)), columns);
    }

    void windowsSafeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << QStringLiteral("晴天__周杰伦.MP3") << QStringLiteral("晴天__周杰伦.MP3");
        // Windows takes CON for the device whatever extension follows, so the underscore goes
        // straight after the device name, ahead of the first dot. Put at the end, as in CON.MP3_,
        // it would leave the part that names the device unchanged.
        QTest::newRow("con") << QStringLiteral("CON.MP3") << QStringLiteral("CON_.MP3");
        QTest::newRow("con-lower") << QStringLiteral("con.mp3") << QStringLiteral("con_.mp3");
        // Only the part before the first dot is compared, and without regard to letter case. Con
        // is changed and keeps its capitals, while the Aux further on stays as it is.
        QTest::newRow("con-mixed-more-dots")
            << QStringLiteral("Con.Live 设备名__Aux.MP3") << QStringLiteral("Con_.Live 设备名__Aux.MP3");
        QTest::newRow("prn") << QStringLiteral("prn.APE") << QStringLiteral("prn_.APE");
        QTest::newRow("aux") << QStringLiteral("Aux.ACC") << QStringLiteral("Aux_.ACC");
        QTest::newRow("nul-alone") << QStringLiteral("NUL") << QStringLiteral("NUL_");
        QTest::newRow("com1") << QStringLiteral("com1.设备名__Port.MP3") << QStringLiteral("com1_.设备名__Port.MP3");
        QTest::newRow("com9") << QStringLiteral("COM9.MP4") << QStringLiteral("COM9_.MP4");
        QTest::newRow("com0") << QStringLiteral("COM0.MP4") << QStringLiteral("COM0_.MP4");
        QTest::newRow("lpt5") << QStringLiteral("lPt5.x.MP3") << QStringLiteral("lPt5_.x.MP3");
        // Windows also reads the superscript digits as port numbers, so a check for ASCII digits
        // alone would let this name through.
        QTest::newRow("com-superscript") << QStringLiteral("COM\u00B9.MP3") << QStringLiteral("COM\u00B9_.MP3");
        QTest::newRow("conin") << QStringLiteral("conin$.MP3") << QStringLiteral("conin$_.MP3");
        // Spaces between the device name and the dot do not hide the device. They are passed over
        // in the comparison but kept in the result, with the underscore ahead of them.
        QTest::newRow("device-then-spaces") << QStringLiteral("AUX  .MP3") << QStringLiteral("AUX_  .MP3");
        // The whole part before the dot has to be a device name. COM takes a single digit, so
        // COM10 is an ordinary name, and CONSOLE is not caught for beginning with CON.
        QTest::newRow("com10-no-device") << QStringLiteral("COM10.MP3") << QStringLiteral("COM10.MP3");
        QTest::newRow("console-no-device") << QStringLiteral("CONSOLE.MP3") << QStringLiteral("CONSOLE.MP3");
        QTest::newRow("device-later-no-device") << QStringLiteral("x.CON.MP3") << QStringLiteral("x.CON.MP3");
        // The part before the dot is CON__x here. Two underscores also join the halves of a
        // track's name, so a song called CON needs no change once its second half follows.
        QTest::newRow("device-with-underscores-no-device")
            << QStringLiteral("CON__x.MP3") << QStringLiteral("CON__x.MP3");
        QTest::newRow("leading-space-no-device") << QStringLiteral(" CON.MP3") << QStringLiteral(" CON.MP3");
        // Windows drops dots and spaces at the end of a name by itself. Removing them beforehand
        // keeps the name the program works with equal to the one on the disk.
        QTest::newRow("trailing-dot") << QStringLiteral("song.") << QStringLiteral("song");
        QTest::newRow("trailing-dots-and-spaces") << QStringLiteral("song. . ") << QStringLiteral("song");
        QTest::newRow("inner-dots-kept") << QStringLiteral("设备名 Goodbye...__Mr. Dot..MP3")
                                         << QStringLiteral("设备名 Goodbye...__Mr. Dot..MP3");
        // Both rules meet in one name: the dot goes, and what remains is still a device, so the
        // result is nul_ and not nul.
        QTest::newRow("device-after-trailing-dot") << QStringLiteral("nul.") << QStringLiteral("nul_");
        // A name of dots alone has nothing left once they are stripped. The single underscore
        // stands in, as it does for an empty name, so the result is never an empty file name.
        QTest::newRow("only-dots") << QStringLiteral("...") << QStringLiteral("_");
        QTest::newRow("empty") << QString() << QStringLiteral("_");
    }

    void windowsSafeName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(rules::windowsSafeName(name), safe);
        QCOMPARE(rules::windowsSafeName(safe), safe);  // a safe name stays as it is
    }

    // The track's name takes the Windows rules on Windows only: a name Linux accepts keeps
    // its form there.
    void trackFileNameBySystem_data()
    {
        QTest::addColumn<QString>("saveName");
        QTest::addColumn<QString>("linux");
        QTest::addColumn<QString>("windows");
        QTest::newRow("device") << QStringLiteral("Con.Live 设备名__Aux") << QStringLiteral("Con.Live 设备名__Aux.MP3")
                                << QStringLiteral("Con_.Live 设备名__Aux.MP3");
        QTest::newRow("port") << QStringLiteral("com1.设备名__Port") << QStringLiteral("com1.设备名__Port.MP3")
                              << QStringLiteral("com1_.设备名__Port.MP3");
        // The dot that ends the save name is no longer last once .MP3 is added, which is why the
        // doubled dot survives on Windows too. The trailing rule works on the complete file name.
        QTest::newRow("trailing-dots") << QStringLiteral("设备名 Goodbye...__Mr. Dot.")
                                       << QStringLiteral("设备名 Goodbye...__Mr. Dot..MP3")
                                       << QStringLiteral("设备名 Goodbye...__Mr. Dot..MP3");
        // Leading dots go on both systems, and they have to go before the device check. In
        // "..aux.x__s" the part before the first dot is empty, so a check on the raw name would
        // miss aux.
        QTest::newRow("leading-dots-then-device")
            << QStringLiteral("..aux.x__s") << QStringLiteral("aux.x__s.MP3") << QStringLiteral("aux_.x__s.MP3");
        QTest::newRow("plain") << QStringLiteral("晴天__周杰伦") << QStringLiteral("晴天__周杰伦.MP3")
                               << QStringLiteral("晴天__周杰伦.MP3");
    }

    void trackFileNameBySystem()
    {
        QFETCH(QString, saveName);
        QFETCH(QString, linux);
        QFETCH(QString, windows);
        const QString mp3 = QStringLiteral("MP3");
        QCOMPARE(rules::trackFileName(saveName, mp3, false), linux);
        QCOMPARE(rules::trackFileName(saveName, mp3, true), windows);
        // With the last argument left out, the choice follows the running system, so this line
        // expects a different column on Windows than on Linux.
        QCOMPARE(rules::trackFileName(saveName, mp3), rules::kSystemRefusesWindowsNames ? windows : linux);
    }

    void sameFileKey()
    {
        const QString one = QStringLiteral("/music/Hello__Ed.MP3");
        const QString other = QStringLiteral("/music/hello__ED.mp3");
        // Two paths mean the same file when their keys are equal. With false the letter case
        // counts, so these are two files; with true it is folded and they are one.
        QVERIFY(rules::sameFileKey(one, false) != rules::sameFileKey(other, false));
        QCOMPARE(rules::sameFileKey(one, true), rules::sameFileKey(other, true));
        // Folding the case must not lose the extension: the same song as MP3 and as APE is two
        // files, and one must not pass for the other.
        QVERIFY(rules::sameFileKey(one, true) != rules::sameFileKey(QStringLiteral("/music/Hello__Ed.APE"), true));
        QCOMPARE(rules::sameFileKey(one), rules::sameFileKey(one, rules::kSystemRefusesWindowsNames));
    }

    // Only a probe refused for sharing says that another program holds the track open.
    void replaceRefusal_data()
    {
        using namespace service::platform;
        // The error numbers are carried as plain integers, so this decision about Windows errors
        // runs on Linux too, with no Windows call behind it.
        QTest::addColumn<qulonglong>("moveError");
        QTest::addColumn<qulonglong>("probeError");
        QTest::addColumn<bool>("inUse");
        // The first number is why the move failed, the second is what a later try at opening the
        // file gave. Both have to fit: a move that was denied or refused for sharing, and a probe
        // refused for sharing.
        QTest::newRow("denied-held") << qulonglong(kErrorAccessDenied) << qulonglong(kErrorSharingViolation) << true;
        QTest::newRow("sharing-held") << qulonglong(kErrorSharingViolation) << qulonglong(kErrorSharingViolation)
                                      << true;
        // A probe error of 0 means that the file could be opened, so the denied move had some
        // other cause, such as missing rights.
        QTest::newRow("denied-probe-opened") << qulonglong(kErrorAccessDenied) << qulonglong(0) << false;
        QTest::newRow("denied-probe-denied")
            << qulonglong(kErrorAccessDenied) << qulonglong(kErrorAccessDenied) << false;
        // The probe reports sharing here, yet the answer is false, because the move itself failed
        // for want of space. Looking at the probe alone would blame another program for a full
        // disk.
        QTest::newRow("disk-full") << qulonglong(112) << qulonglong(kErrorSharingViolation) << false;
        QTest::newRow("not-found") << qulonglong(2) << qulonglong(2) << false;
    }

    void replaceRefusal()
    {
        QFETCH(qulonglong, moveError);
        QFETCH(qulonglong, probeError);
        QFETCH(bool, inUse);
        QCOMPARE(service::platform::replaceRefusedAsInUse(moveError, probeError), inUse);
    }

    // The storage of the running system: a whole track replaces the earlier one in one
    // step, and a track that is given up leaves nothing.
    void trackReplacesTheEarlierOne()
    {
        // Locals are destroyed in reverse order, so the TrackFile declared below is gone before
        // the folder removes itself with its contents. Keep the folder first in the other storage
        // tests as well.
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("歌__手.MP3"));
        QVERIFY(writeWholeFile(path, "earlier"));
        service::TrackFile file;
        // Opening takes only the folder; the track gets its name at commit. Until then the bytes
        // must not show under the final name.
        QVERIFY(file.open(folder.path()));
        QVERIFY(file.write("new "));
        QVERIFY(file.write(QByteArray(70'000, 'x')));
        // The size counts all bytes written since opening, before any commit: 4 from "new " and
        // 70,000 more make 70,004.
        QCOMPARE(file.size(), 70'004);
        // The new body is complete but not committed, so a reader of the path still has to find
        // the earlier track whole.
        QCOMPARE(fileContents(path), QByteArray("earlier"));
        QVERIFY(file.commit(QStringLiteral("歌__手.MP3")));
        QVERIFY(!file.inUse());
        QCOMPARE(fileContents(path), QByteArray("new ") + QByteArray(70'000, 'x'));
        // One entry means that the replaced track and whatever held the bytes before the commit
        // have both left no second name behind.
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("歌__手.MP3")});
    }

    void restartStartsTheBodyOver()
    {
        const QTemporaryDir folder;
        service::TrackFile file;
        QVERIFY(file.open(folder.path()));
        QVERIFY(file.write("a broken start"));
        // The file stays open after a restart, so writing goes on without another open. The old
        // bytes must really go: "a broken start" has 14 bytes and "whole" has 5, so merely moving
        // back to the beginning would leave "wholeken start".
        QVERIFY(file.restart());
        QCOMPARE(file.size(), 0);
        QVERIFY(file.write("whole"));
        QVERIFY(file.commit(QStringLiteral("t.MP3")));
        QCOMPARE(fileContents(folder.filePath(QStringLiteral("t.MP3"))), QByteArray("whole"));
    }

    void discardLeavesNothing()
    {
        const QTemporaryDir folder;
        QVERIFY(writeWholeFile(folder.filePath(QStringLiteral("t.MP3")), "earlier"));
        {
            // The inner block ends the object's life without commit or discard, which puts the
            // cleanup on its destructor. The second half gives the track up through discard
            // instead.
            service::TrackFile file;
            QVERIFY(file.open(folder.path()));
            QVERIFY(file.write("partial"));
        }  // gone without a commit
        service::TrackFile file;
        QVERIFY(file.open(folder.path()));
        QVERIFY(file.write("partial"));
        file.discard();
        // The second file is still in scope here, so discard must have cleaned up by itself and
        // not left that to the destructor. The earlier track counts too: giving up a new one must
        // not touch it.
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("t.MP3")});
        QCOMPARE(fileContents(folder.filePath(QStringLiteral("t.MP3"))), QByteArray("earlier"));
    }

    // A folder standing at the name cannot be replaced by a file: the commit fails, nothing
    // is left, and that is no track held open.
    void folderAtTheNameRefusesCleanly()
    {
        const QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("t.MP3")));
        service::TrackFile file;
        QVERIFY(file.open(folder.path()));
        QVERIFY(file.write("body"));
        QVERIFY(!file.commit(QStringLiteral("t.MP3")));
        QVERIFY(!file.inUse());
        // The failed commit has to clear its own bytes away: the object still exists, so its
        // destructor has had no part in this.
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("t.MP3")});
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("t.MP3"))).isDir());
    }

    void missingFolderCannotOpen()
    {
        const QTemporaryDir folder;
        service::TrackFile file;
        QVERIFY(!file.open(folder.filePath(QStringLiteral("absent"))));
    }

    // A line typed at get's question, for a table of rowCount rows.
    void rowAnswer_data()
    {
        using Kind = cli::RowAnswer::Kind;
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("problem");
        // Builds the expected refusal around the answer as it is shown, which can differ from the
        // bytes typed; the rows below pass the text already cleaned or shortened.
        const auto notList = [](const QString& typed) {
            return QStringLiteral("\"%1\" is not a list of rows like 0,2-4.").arg(typed);
        };
        // An empty answer takes row 0. Blanks are trimmed before that is decided, so spaces and
        // tabs alone count as empty, and the CR after a number disappears the same way.
        QTest::newRow("Enter alone") << QByteArray() << 3 << Kind::Rows << QList<int>{0} << QString();
        QTest::newRow("spaces alone") << QByteArray("  \t ") << 3 << Kind::Rows << QList<int>{0} << QString();
        QTest::newRow("Windows console's CR") << QByteArray("2\r") << 3 << Kind::Rows << QList<int>{2} << QString();
        // The rows come back in ascending order without repeats, whatever order they were typed
        // in: 4,0,2-3 gives 0, 2, 3, 4.
        QTest::newRow("list and range") << QByteArray("4,0,2-3") << 15 << Kind::Rows << QList<int>{0, 2, 3, 4}
                                        << QString();
        QTest::newRow("repeats once") << QByteArray("1,1,0-1") << 2 << Kind::Rows << QList<int>{0, 1} << QString();
        QTest::newRow("spaces around numbers")
            << QByteArray(" 0 , 2 - 3 ") << 4 << Kind::Rows << QList<int>{0, 2, 3} << QString();
        QTest::newRow("last row of fifteen") << QByteArray("14") << 15 << Kind::Rows << QList<int>{14} << QString();
        QTest::newRow("q") << QByteArray("q") << 3 << Kind::Quit << QList<int>{} << QString();
        QTest::newRow("Q with spaces") << QByteArray(" Q ") << 3 << Kind::Quit << QList<int>{} << QString();
        QTest::newRow("quit spelt out") << QByteArray("quit") << 3 << Kind::Malformed << QList<int>{}
                                        << notList(QStringLiteral("quit"));
        // Blanks may stand around a number but not inside it. Deleting all of them first would
        // turn "1 2" into 12, a row that this table of fifteen has.
        QTest::newRow("space inside a number")
            << QByteArray("1 2") << 15 << Kind::Malformed << QList<int>{} << notList(QStringLiteral("1 2"));
        QTest::newRow("backwards range") << QByteArray("3-1") << 15 << Kind::Malformed << QList<int>{}
                                         << notList(QStringLiteral("3-1"));
        QTest::newRow("negative row") << QByteArray("-1") << 15 << Kind::Malformed << QList<int>{}
                                      << notList(QStringLiteral("-1"));
        QTest::newRow("empty item") << QByteArray("0,,2") << 15 << Kind::Malformed << QList<int>{}
                                    << notList(QStringLiteral("0,,2"));
        QTest::newRow("two dashes") << QByteArray("0-1-2") << 15 << Kind::Malformed << QList<int>{}
                                    << notList(QStringLiteral("0-1-2"));
        // The number is past the largest int, 2147483647. It is refused as malformed, so it cannot
        // wrap round to some row that exists.
        QTest::newRow("past int") << QByteArray("99999999999") << 15 << Kind::Malformed << QList<int>{}
                                  << notList(QStringLiteral("99999999999"));
        QTest::newRow("not UTF-8") << QByteArray("1\xff") << 15 << Kind::Malformed << QList<int>{}
                                   << notList(QStringLiteral("1\uFFFD"));
        // The escape character is quoted as a space, so the terminal prints the message and does
        // not carry out the typed sequence.
        QTest::newRow("escape code quoted safely")
            << QByteArray("\x1b[2J") << 15 << Kind::Malformed << QList<int>{} << notList(QStringLiteral(" [2J"));
        // The quote is cut to 40 characters: 39 of the answer and the ellipsis.
        QTest::newRow("long answer quoted short") << QByteArray(100, 'x') << 15 << Kind::Malformed << QList<int>{}
                                                  << notList(QString(39, QLatin1Char('x')) + QStringLiteral("…"));
        // These 1201 bytes would be a proper list meaning row 0, but the length alone refuses
        // them. The quote again keeps 39 characters: 19 times "0," is 38, and one more 0.
        QTest::newRow("longer than read")
            << QByteArray("0,").repeated(600) + "0" << 15 << Kind::Malformed << QList<int>{}
            << notList(QStringLiteral("0,").repeated(19) + QStringLiteral("0…"));
        QTest::newRow("row past the table") << QByteArray("3") << 3 << Kind::NotInTable << QList<int>{}
                                            << QStringLiteral("There is no row 3: the rows are 0 to 2.");
        // The message names the first row that is missing, not the end of the range: 1-7 with
        // three rows stops at 3. A range that starts past the table, like 9-12 below, names its
        // own start.
        QTest::newRow("range past the table") << QByteArray("1-7") << 3 << Kind::NotInTable << QList<int>{}
                                              << QStringLiteral("There is no row 3: the rows are 0 to 2.");
        QTest::newRow("range wholly past") << QByteArray("0,9-12") << 4 << Kind::NotInTable << QList<int>{}
                                           << QStringLiteral("There is no row 9: the rows are 0 to 3.");
        // 2000000000 still fits an int, so the range is well formed and its end has to be held
        // against the table before it is expanded. Listing it first would need about 8 GB of
        // numbers.
        QTest::newRow("huge range costs nothing")
            << QByteArray("0-2000000000") << 15 << Kind::NotInTable << QList<int>{}
            << QStringLiteral("There is no row 15: the rows are 0 to 14.");
        QTest::newRow("one row only") << QByteArray("1") << 1 << Kind::NotInTable << QList<int>{}
                                      << QStringLiteral("There is no row 1: the rows are 0 to 0.");
    }

    void rowAnswer()
    {
        QFETCH(QByteArray, typed);
        QFETCH(int, rowCount);
        QFETCH(cli::RowAnswer::Kind, kind);
        QFETCH(QList<int>, rows);
        QFETCH(QString, problem);
        // The kind decides which other field counts. Rows comes with at least one row and no
        // problem, Quit with neither, and the two refusals with a problem and no rows, even where
        // part of the answer was good.
        const cli::RowAnswer answer = cli::readRowAnswer(typed, rowCount);
        QCOMPARE(answer.kind, kind);
        QCOMPARE(answer.rows, rows);
        QCOMPARE(answer.problem, problem);
    }

    // -n keeps to rows 0 to 14 after sharing its reading of ranges with the question.
    void rowOption_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<std::optional<QList<int>>>("rows");
        QTest::newRow("default") << QStringLiteral("0") << std::optional<QList<int>>(QList<int>{0});
        QTest::newRow("list and range") << QStringLiteral("4,0,2-3")
                                        << std::optional<QList<int>>(QList<int>{0, 2, 3, 4});
        QTest::newRow("last row") << QStringLiteral("12-14") << std::optional<QList<int>>(QList<int>{12, 13, 14});
        // Row 14 exists, but the whole option is refused and not cut down to the part that fits.
        QTest::newRow("past the last row") << QStringLiteral("14-15") << std::optional<QList<int>>();
        QTest::newRow("huge range") << QStringLiteral("0-2000000000") << std::optional<QList<int>>();
        QTest::newRow("backwards") << QStringLiteral("2-1") << std::optional<QList<int>>();
        // An empty option is refused, unlike an empty line at the question, which takes row 0. The
        // two share the reading of ranges but not this default.
        QTest::newRow("empty") << QString() << std::optional<QList<int>>();
    }

    void rowOption()
    {
        QFETCH(QString, given);
        QFETCH(std::optional<QList<int>>, rows);
        QCOMPARE(cli::parseRows(given), rows);
    }

    // With several libraries searched, rows count across them: fifteen a library.
    void rowOptionAcrossLibraries()
    {
        // Two libraries have rows 0 to 29, so 14-15 runs from the last row of the first into the
        // second. Six reach 6 × 15 - 1 = 89, and 30 is the first row past two.
        QCOMPARE(cli::parseRows(QStringLiteral("14-15"), 2), std::optional<QList<int>>(QList<int>{14, 15}));
        QCOMPARE(cli::parseRows(QStringLiteral("89"), 6), std::optional<QList<int>>(QList<int>{89}));
        QCOMPARE(cli::parseRows(QStringLiteral("30"), 2), std::optional<QList<int>>());
    }
};

// The main function made here starts a QCoreApplication, so no display is needed. The moc output
// is included after the class because the class is declared in a .cpp file.
QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
