// SPDX-License-Identifier: MIT
// songdl get on a terminal, both its input and its output: the songs found are shown and the
// rows to fetch are asked for, typed into a pseudo-terminal as a person would. Anywhere else
// (a pipe, a file, --json, -y, -n) get fetches row 0 or the rows named, as it always did.
#include "songdl_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace songdl_test;

namespace {

const QString kQuestion = QStringLiteral("Rows to fetch (e.g. 0,2-4; Enter: 0; q: quit): ");
const QString kQuestionZh = QStringLiteral("要下载的行（例如 0,2-4；回车：0；q：退出）：");

// What `songdl search 月 -l kw` prints, as a terminal shows it (CR LF).
const QString kMoonTable = QStringLiteral("#  Title           Singer    Album\r\n"
                                          "0  月亮代表我的心  邓丽君    淡淡幽情\r\n"
                                          "1  AM /PM 月光     Sun:Moon  Night Shift\r\n"
                                          "2  月亮之上        玲花      月亮之上\r\n");
const QString kMoonTableZh = QStringLiteral("#  歌名            歌手      专辑\r\n"
                                            "0  月亮代表我的心  邓丽君    淡淡幽情\r\n"
                                            "1  AM /PM 月光     Sun:Moon  Night Shift\r\n"
                                            "2  月亮之上        玲花      月亮之上\r\n");

const QByteArray kRow0Name = QStringLiteral("月亮代表我的心__邓丽君.MP3").toUtf8();
const QByteArray kRow2Name = QStringLiteral("月亮之上__玲花曾毅.MP3").toUtf8();

const QStringList kMoonGet{"get", "月", "-l", "kw", "--no-tags"};

QList<QByteArray> sorted(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

QList<QByteArray> sortedNamesHere()
{
    return sorted(namesHere());
}

}  // namespace

class SongdlPickTest : public SongdlFixture {
    Q_OBJECT

    // Waits until the terminal has shown the question that many times.
    static bool asked(QProcess& terminal, int times, const QString& question = kQuestion)
    {
        return QTest::qWaitFor([&] { return QString::fromUtf8(terminal.peek(1 << 20)).count(question) >= times; },
                               20'000);
    }

    // The requests to the service's API by what they ask ("search=kw", "get_song=kw", ...),
    // and the media fetched, each sorted: the tracks of a run go at once.
    QStringList exchanges() const
    {
        QStringList seen;
        for (const QJsonObject& request : requests()) {
            const QString target = request.value("target").toString();
            seen << target.mid(target.indexOf(QLatin1Char('?')) + 1);
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    static QStringList searchOnly() { return {QStringLiteral("search=kw")}; }

    static QStringList fetched(const QStringList& ids)
    {
        QStringList seen = searchOnly();
        for (const QString& id : ids)
            seen << QStringLiteral("/media/%1/128MP3").arg(id) << QStringLiteral("get_song=kw")
                 << QStringLiteral("url=%1&fmt=128MP3").arg(id);
        std::sort(seen.begin(), seen.end());
        return seen;
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // With the live display: the search's line goes, the table and the question stay; the
    // rows typed are fetched, shown and saved as with -n.
    void tableAndQuestionThenRowsFetched()
    {
        QProcess terminal;
        onTypingTerminal(terminal, kMoonGet, QStringLiteral("xterm"));
        QVERIFY(asked(terminal, 1));
        // Nothing fetched while the question waits.
        QCOMPARE(exchanges(), searchOnly());
        const QString before = QString::fromUtf8(terminal.peek(1 << 20));
        QVERIFY2(before.startsWith(QStringLiteral("searching 月 in 酷我…  0:00\r\n")), qPrintable(before));
        QVERIFY2(before.endsWith(QStringLiteral("\x1b[J") + kMoonTable + kQuestion), qPrintable(before));
        terminal.write("0,2\r");
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        const QString shown = QString::fromUtf8(run.out);
        QVERIFY2(shown.contains(kQuestion + QStringLiteral("0,2\r\n")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("saved      %1  (%2 bytes)\r\n")
                                    .arg(QString::fromUtf8(kRow0Name))
                                    .arg(catalogueMedia("kw001").size())),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("saved      %1  (%2 bytes)\r\n")
                                    .arg(QString::fromUtf8(kRow2Name))
                                    .arg(catalogueMedia("kw006").size())),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QRegularExpression(
                     QStringLiteral("\n2 saved, 0 replaced, 0 skipped, 0 failed; [^\r\n]* in 0:0\\d\\.\r\n$"))),
                 qPrintable(shown));
        QCOMPARE(sortedNamesHere(), sorted({kRow0Name, kRow2Name}));
        QCOMPARE(contentsAt(kRow0Name), catalogueMedia("kw001"));
        QCOMPARE(contentsAt(kRow2Name), catalogueMedia("kw006"));
        QCOMPARE(exchanges(), fetched({"kw001", "kw006"}));
    }

    // Without the live display (TERM=dumb) the dialogue is the whole of what shows before
    // the track lines; each answer picks its rows.
    void answerPicksRows_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QByteArray>("echo");
        QTest::newRow("Enter alone") << QByteArray("\r") << QStringList{"kw001"} << QList<QByteArray>{kRow0Name}
                                     << QByteArray("\r\n");
        QTest::newRow("spaces then Enter")
            << QByteArray("   \r") << QStringList{"kw001"} << QList<QByteArray>{kRow0Name} << QByteArray("   \r\n");
        QTest::newRow("a row among spaces")
            << QByteArray(" 2 \r") << QStringList{"kw006"} << QList<QByteArray>{kRow2Name} << QByteArray(" 2 \r\n");
        QTest::newRow("a range with spaces") << QByteArray("2 , 0\r") << QStringList{"kw001", "kw006"}
                                             << QList<QByteArray>{kRow0Name, kRow2Name} << QByteArray("2 , 0\r\n");
        // The terminal's own line editing: a character rubbed out is not in the answer.
        QTest::newRow("rubbed out") << QByteArray("1\x7f"
                                                  "2\r")
                                    << QStringList{"kw006"} << QList<QByteArray>{kRow2Name}
                                    << QByteArray("1\b \b2\r\n");
    }

    void answerPicksRows()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QStringList, ids);
        QFETCH(QList<QByteArray>, names);
        QFETCH(QByteArray, echo);
        QProcess terminal;
        onTypingTerminal(terminal, kMoonGet, QStringLiteral("dumb"));
        QVERIFY(asked(terminal, 1));
        terminal.write(typed);
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        const QString shown = QString::fromUtf8(run.out);
        QVERIFY2(shown.startsWith(kMoonTable + kQuestion + QString::fromUtf8(echo)), qPrintable(shown));
        QCOMPARE(sortedNamesHere(), sorted(names));
        QCOMPARE(exchanges(), fetched(ids));
        const QStringList after = lines(run.out.mid(run.out.indexOf(kQuestion.toUtf8())));
        QCOMPARE(after.size(), 1 + ids.size() + 1);  // the answer, a line a track, the summary
        QVERIFY2(after.last().startsWith(QStringLiteral("%1 saved, 0 replaced, 0 skipped, 0 failed; ").arg(ids.size())),
                 qPrintable(after.last()));
    }

    // q, or the end of the input (Ctrl-D), fetches nothing: exit 0, no file, no request
    // beyond the search, and nothing said.
    void quitFetchesNothing_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("tail");  // shown after the question
        QTest::newRow("q") << QByteArray("q\r") << QByteArray("q\r\n");
        QTest::newRow("Q among spaces") << QByteArray(" Q \r") << QByteArray(" Q \r\n");
        QTest::newRow("Ctrl-D") << QByteArray("\x04") << QByteArray("\r\n");
        // What was typed on the line without Enter is not an answer.
        QTest::newRow("Ctrl-D twice after a row") << QByteArray("1\x04\x04") << QByteArray("1\r\n");
    }

    void quitFetchesNothing()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, tail);
        QProcess terminal;
        onTypingTerminal(terminal, kMoonGet, QStringLiteral("dumb"));
        QVERIFY(asked(terminal, 1));
        terminal.write(typed);
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, (kMoonTable + kQuestion).toUtf8() + tail);
        QCOMPARE(namesHere(), QList<QByteArray>());
        QCOMPARE(exchanges(), searchOnly());
    }

    // A wrong answer says why in one line and the question comes again; the next answer counts.
    void wrongAnswerAskedAgain_data()
    {
        QTest::addColumn<QByteArray>("wrong");
        QTest::addColumn<QString>("why");
        const auto notList = [](const QString& typed) {
            return QStringLiteral("\"%1\" is not a list of rows like 0,2-4.").arg(typed);
        };
        QTest::newRow("a word") << QByteArray("all") << notList(QStringLiteral("all"));
        QTest::newRow("backwards range") << QByteArray("2-1") << notList(QStringLiteral("2-1"));
        QTest::newRow("not UTF-8") << QByteArray("\xb6\xfe") << notList(QStringLiteral("\uFFFD\uFFFD"));
        QTest::newRow("row past the table")
            << QByteArray("3") << QStringLiteral("There is no row 3: the rows are 0 to 2.");
        QTest::newRow("row past any table")
            << QByteArray("0,15") << QStringLiteral("There is no row 15: the rows are 0 to 2.");
        QTest::newRow("range past the table")
            << QByteArray("1-4") << QStringLiteral("There is no row 3: the rows are 0 to 2.");
    }

    void wrongAnswerAskedAgain()
    {
        QFETCH(QByteArray, wrong);
        QFETCH(QString, why);
        QProcess terminal;
        onTypingTerminal(terminal, kMoonGet, QStringLiteral("dumb"));
        QVERIFY(asked(terminal, 1));
        terminal.write(wrong + "\r");
        QVERIFY(asked(terminal, 2));
        QCOMPARE(exchanges(), searchOnly());
        terminal.write("2\r");
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith((kMoonTable + kQuestion).toUtf8() + wrong + "\r\n"
                                    + (why + QStringLiteral("\r\n") + kQuestion + QStringLiteral("2\r\n")).toUtf8()),
                 run.out.constData());
        QCOMPARE(sortedNamesHere(), QList<QByteArray>{kRow2Name});
        QCOMPARE(exchanges(), fetched({"kw006"}));
    }

    // Ctrl-C or SIGTERM while the question waits ends the program at once: 130 or 143,
    // nothing more written, nothing fetched.
    void stoppedWhileAsking_data()
    {
        QTest::addColumn<int>("signal");  // 0: Ctrl-C typed
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("tail");  // shown after the question: the terminal's echo
        QTest::newRow("Ctrl-C typed") << 0 << 130 << QByteArray("^C");
        QTest::newRow("SIGINT") << int(SIGINT) << 130 << QByteArray();
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143 << QByteArray();
    }

    void stoppedWhileAsking()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, tail);
        QProcess terminal;
        onTypingTerminal(terminal, kMoonGet, QStringLiteral("dumb"));
        QVERIFY(asked(terminal, 1));
        QElapsedTimer clock;
        clock.start();
        if (signal == 0)
            terminal.write("\x03");
        else
            ::kill(pid_t(terminal.processId()), signal);  // pty_run.py passes it on
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(clock.elapsed() < 5'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(run.out, (kMoonTable + kQuestion).toUtf8() + tail);
        QCOMPARE(namesHere(), QList<QByteArray>());
        QCOMPARE(exchanges(), searchOnly());
    }

    // The question only where both ends are a terminal and none of --json, -y or -n is
    // given: otherwise row 0 or the rows named, with no table and no question.
    void noQuestion_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("typing");  // the terminal is standard input too
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("input a pipe") << QStringList() << false << QStringList{"kw001"};
        QTest::newRow("-y") << QStringList{"-y"} << true << QStringList{"kw001"};
        QTest::newRow("--yes") << QStringList{"--yes"} << true << QStringList{"kw001"};
        QTest::newRow("--json") << QStringList{"--json"} << true << QStringList{"kw001"};
        QTest::newRow("-n 2") << QStringList{"-n", "2"} << true << QStringList{"kw006"};
        QTest::newRow("-n 0") << QStringList{"-n", "0"} << true << QStringList{"kw001"};
        QTest::newRow("-y -n 0,2") << QStringList{"-y", "-n", "0,2"} << true << QStringList{"kw001", "kw006"};
    }

    void noQuestion()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, typing);
        QFETCH(QStringList, ids);
        QProcess terminal;
        if (typing) {
            onTypingTerminal(terminal, kMoonGet + extra, QStringLiteral("xterm"));
        } else {
            onTerminal(terminal, kMoonGet + extra, QStringLiteral("xterm"));
            terminal.closeWriteChannel();
        }
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.out.contains("Rows to fetch") && !run.out.contains("Title"), run.out.constData());
        QCOMPARE(exchanges(), fetched(ids));
        QCOMPARE(namesHere().size(), ids.size());
    }

    // Through pipes, -y changes not one byte of get's output but for the run's time.
    void yesChangesNothingThroughPipes_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("lines") << QStringList();
        // One at a time: with several, tracks end in any order.
        QTest::newRow("lines of -n 0,2") << QStringList{"-n", "0,2", "-j", "1"};
        QTest::newRow("JSON") << QStringList{"--json"};
        QTest::newRow("quiet") << QStringList{"-q"};
    }

    void yesChangesNothingThroughPipes()
    {
        QFETCH(QStringList, extra);
        const auto untimedOut = [](QByteArray out) {
            return QString::fromUtf8(out)
                .replace(QRegularExpression(QStringLiteral("\"seconds\":[0-9.e+-]+")), QStringLiteral("\"seconds\":0"))
                .replace(QRegularExpression(QStringLiteral(" in \\d+:\\d\\d\\.\n")), QStringLiteral(" in 0:00.\n"));
        };
        const Run today = songdl(kMoonGet + extra + QStringList{"-o", "today"});
        const Run yes = songdl(kMoonGet + extra + QStringList{"-y", "-o", "yes"});
        QCOMPARE(yes.exitCode, today.exitCode);
        QCOMPARE(untimedOut(yes.out).replace(QStringLiteral("/yes/"), QStringLiteral("/today/")),
                 untimedOut(today.out));
        QCOMPARE(yes.err, today.err);
        QVERIFY(!today.out.isEmpty() || extra.contains(QStringLiteral("-q")));
    }

    // A search that finds nothing, or fails, asks nothing: the row fails as it always did.
    void failedSearchAsksNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("failed");
        QTest::newRow("no songs") << QStringList{"get", "no-such-song-anywhere", "-l", "kw"}
                                  << QStringLiteral("failed     酷我 no-such-song-anywhere #0 (128MP3): ");
        QTest::newRow("search not JSON") << QStringList{"get", "fault:search-notjson"}
                                         << QStringLiteral("failed     QQ fault:search-notjson #0 (128MP3): ");
    }

    void failedSearchAsksNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, failed);
        QProcess terminal;
        onTypingTerminal(terminal, arguments, QStringLiteral("dumb"));
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 1);
        const QStringList shown = lines(run.out);
        QVERIFY2(!run.out.contains("Rows to fetch") && !run.out.contains("Title"), run.out.constData());
        QVERIFY2(shown.value(0).startsWith(failed), run.out.constData());
        QCOMPARE(namesHere(), QList<QByteArray>());
    }

    // -y is get's alone: search and batch refuse it before any request, as they refuse -n.
    void yesIsGetsAlone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("search") << QStringList{"search", "月", "-y"};
        QTest::newRow("batch") << QStringList{"batch", "-", "--yes"};
    }

    void yesIsGetsAlone()
    {
        QFETCH(QStringList, arguments);
        const Run run = songdl(arguments, "月\n");
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray("songdl: -y applies to get only. (see songdl --help)\n"));
        QCOMPARE(requests().size(), 0);
    }

    // Under a Chinese locale the question and its answers are in Chinese, like the table.
    void chineseQuestion()
    {
        QProcess terminal;
        onTypingTerminal(terminal, kMoonGet, QStringLiteral("dumb"), QStringLiteral("zh_CN.UTF-8"));
        QVERIFY(asked(terminal, 1, kQuestionZh));
        terminal.write("7\r");
        QVERIFY(asked(terminal, 2, kQuestionZh));
        terminal.write("q\r");
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out),
                 kMoonTableZh + kQuestionZh + QStringLiteral("7\r\n")
                     + QStringLiteral("没有第 7 行：表中的行是 0 到 2。\r\n") + kQuestionZh + QStringLiteral("q\r\n"));
        QCOMPARE(namesHere(), QList<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(SongdlPickTest)
#include "test_songdl_pick.moc"
