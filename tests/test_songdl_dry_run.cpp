// SPDX-License-Identifier: MIT
// songdl's dry run (--dry-run, -s, --simulate), through the real program: each track's path
// and what would become of it, by the same rules a real run follows, with no media address
// asked for, no media fetched and nothing written.

#include "songdl_fixture.h"
#include "window_driver.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using namespace songdl_test;

namespace {

// The name the moon song gets when no --name is given. Rows use it both as the path they expect in
// the output and, where the file must already exist, as the file made beforehand.
const QString kMoon = QStringLiteral("月亮代表我的心__邓丽君.MP3");

}  // namespace

// The tests here check two things: what the run reports, and that it left no trace. The second
// needs the folder or file contents compared after the run as well as the request log, since
// neither shows what the other would.
class SongdlDryRunTest : public SongdlFixture {
    Q_OBJECT

    // The requests of the run were searches and song details alone: no media address, no media.
    void verifyNothingFetched()
    {
        // A failed check returns from this helper only, not from the test that called it, so
        // callers keep the call as their last step.
        QCOMPARE(mediaTargets(), QStringList());
        // An empty request log passes too. That the run searched at all is shown by the callers'
        // exact output, not here.
        for (const QJsonObject& request : requests()) {
            // A record without a target reads as an empty string, matches neither pattern and
            // fails.
            const QString target = request.value("target").toString();
            QVERIFY2(target.contains(QLatin1String("api.php?search="))
                         || target.contains(QLatin1String("api.php?get_song=")),
                     qPrintable(target));
        }
    }

private slots:
    void initTestCase() { startFixture(); }
    // QTest calls this before each test and before each data row, so a row's files are made after
    // it.
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // One case a row: the files there before, the arguments, the input; then the exact lines,
    // the exit status; and the folder exactly as it was, whatever the options asked to write.
    void linesAndNothingWritten_data()
    {
        // Each row must stream its values in this column order and with exactly these types, hence
        // the explicit QStringList() and QByteArray(...). A name ending in .archive is the
        // exception to "old": it gets one archive entry instead.
        QTest::addColumn<QStringList>("there");  // files made before the run, holding "old"
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QStringList>("err");
        QTest::addColumn<int>("exitCode");
        // The counts go in as saved, replaced, skipped, failed: summary(1, 0, 1, 0) reads "1 would
        // be saved, 0 replaced, 1 skipped, 0 failed".
        const auto summary = [](int saved, int replaced, int skipped, int failed) {
            return QStringLiteral("Dry run: %1 would be saved, %2 replaced, %3 skipped, %4 failed; nothing was "
                                  "fetched or written.")
                .arg(saved)
                .arg(replaced)
                .arg(skipped)
                .arg(failed);
        };
        // One job at a time makes the lines come in input order, which the exact list comparison
        // depends on.
        const QStringList batch{"batch", "-", "-j", "1", "--dry-run"};
        // None of the folder, archive and playlist named here exists beforehand, so creating any
        // of them would change the tree. The printed path is relative to the -o folder.
        QTest::newRow("new file, no folder, archive or playlist made")
            << QStringList()
            << QStringList(batch
                           + QStringList{"-o", "new/folder", "--archive", "songs.archive", "--playlist", "list.m3u"})
            << QByteArray("kw\t月亮代表我的心\n")
            << QStringList{QStringLiteral("would save    %1  (new file)").arg(kMoon), summary(1, 0, 0, 0)}
            << QStringList() << 0;
        QTest::newRow("new file under the template's folders, -s")
            << QStringList()
            << QStringList{"get", "月亮代表我的心", "-l", "kw", "-s", "--name", "{singer}/{title}.{ext}"}
            << QByteArray()
            << QStringList{QStringLiteral("would save    邓丽君/月亮代表我的心.MP3  (new file)"), summary(1, 0, 0, 0)}
            << QStringList() << 0;
        // The file there holds just "old", not the track, and still counts as already there.
        QTest::newRow("already there") << QStringList{kMoon}
                                       << QStringList{"get", "月亮代表我的心", "-l", "kw", "--simulate"} << QByteArray()
                                       << QStringList{QStringLiteral("would skip    %1  (already there)").arg(kMoon),
                                                      summary(0, 0, 1, 0)}
                                       << QStringList() << 0;
        // Same start as the row above, but the count moves from skipped to replaced; the file must
        // still hold "old" afterwards.
        QTest::newRow("already there, --force-overwrites")
            << QStringList{kMoon} << QStringList{"get", "月亮代表我的心", "-l", "kw", "--dry-run", "--force-overwrites"}
            << QByteArray()
            << QStringList{QStringLiteral("would replace %1  (already there)").arg(kMoon), summary(0, 1, 0, 0)}
            << QStringList() << 0;
        // A real run would remove the part an earlier run kept; a dry run leaves it.
        QTest::newRow("a kept part, --no-continue")
            << QStringList{QStringLiteral(".%1.songdl-part").arg(kMoon)}
            << QStringList{"get", "月亮代表我的心", "-l", "kw", "--dry-run", "--no-continue"} << QByteArray()
            << QStringList{QStringLiteral("would save    %1  (new file)").arg(kMoon), summary(1, 0, 0, 0)}
            << QStringList() << 0;
        // 酷我 and kw select the same library, so both lines lead to one path. Nothing is on disk to
        // collide with: the second line is skipped because of what the first would have saved.
        QTest::newRow("duplicate in the run")
            << QStringList() << batch << QByteArray("酷我\t月亮代表我的心\nkw\t月亮代表我的心\n")
            << QStringList{QStringLiteral("would save    %1  (new file)").arg(kMoon),
                           QStringLiteral("would skip    %1  (same file as 月亮代表我的心)").arg(kMoon),
                           summary(1, 0, 1, 0)}
            << QStringList() << 0;
        // The archive made for this row lists kw001, which rules out the first song but not the
        // second. The skipped line shows the song's title, with no file name.
        QTest::newRow("archive-listed")
            << QStringList{"songs.archive"} << QStringList(batch + QStringList{"--archive", "songs.archive"})
            << QByteArray("kw\t月亮代表我的心\nkw\t月亮之上\n")
            << QStringList{QStringLiteral("would skip    月亮代表我的心  (in the archive)"),
                           QStringLiteral("would save    月亮之上__玲花曾毅.MP3  (new file)"), summary(1, 0, 1, 0)}
            << QStringList() << 0;
        // A failed line is expected on both standard output and standard error, so it is kept in
        // one constant.
        const QString noFormat =
            QStringLiteral("failed     酷我 月 #1 (AM /PM 月光 by Sun:Moon, 320MP3): no 320MP3 format; this "
                           "song offers 128MP3");
        // Rows count from 0, so 0-1 asks for two songs: row 0 has the 320MP3 format and would be
        // saved, row 1 fails as "#1".
        const QStringList twoRows{"get", "月", "-l", "kw", "-n", "0-1", "-f", "320MP3", "-j", "1", "-s"};
        QTest::newRow("no such format") << QStringList() << twoRows << QByteArray()
                                        << QStringList{QStringLiteral("would save    %1  (new file)").arg(kMoon),
                                                       noFormat, summary(1, 0, 0, 1)}
                                        << QStringList{noFormat, summary(1, 0, 0, 1)} << 1;
        // The input line names no library, and the failure is reported under QQ.
        const QString notJson =
            QStringLiteral("failed     QQ fault:details-notjson (128MP3): the service's answer is not JSON");
        // The first song's failure does not keep the second from being tried, yet one failure is
        // enough for exit status 1.
        QTest::newRow("a failing song") << QStringList() << batch << QByteArray("fault:details-notjson\nkw\t月亮之上\n")
                                        << QStringList{notJson,
                                                       QStringLiteral(
                                                           "would save    月亮之上__玲花曾毅.MP3  (new file)"),
                                                       summary(1, 0, 0, 1)}
                                        << QStringList{notJson, summary(1, 0, 0, 1)} << 1;
    }

    void linesAndNothingWritten()
    {
        QFETCH(QStringList, there);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        QFETCH(int, exitCode);
        for (const QString& name : there)
            QVERIFY(writeFile(name, name.endsWith(".archive") ? QByteArray("kw kw001\n") : QByteArray("old")));
        // Taken after the row's own files are written, so they belong to the expected state.
        const QStringList before = treeOf(QStringLiteral("."));
        const Run run = songdl(arguments, input);
        QCOMPARE(lines(run.out), out);
        QCOMPARE(lines(run.err), err);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(treeOf(QStringLiteral(".")), before);
        // The tree comparison goes by names; a file overwritten in place would pass it, so the
        // contents are compared as well.
        for (const QString& name : there)
            QCOMPARE(contentsOf(name), name.endsWith(".archive") ? QByteArray("kw kw001\n") : QByteArray("old"));
        verifyNothingFetched();
    }

    // The same as events: a track that would be saved, replaced, or skipped (there, the same
    // file as an earlier one, in the archive), a failure as a real run tells it, and the
    // summary that says it was a dry run.
    void events()
    {
        // This file makes the third input line "exists", and the archive entry below makes the
        // fourth "archived".
        QVERIFY(writeFile(QStringLiteral("月亮之上__玲花曾毅.MP3"), "old"));
        QVERIFY(writeFile(QStringLiteral("songs.archive"), "kg kg001\n"));
        const QStringList before = treeOf(QStringLiteral("."));
        const Run run =
            songdl({"batch", "-", "-j", "1", "--dry-run", "--json", "--archive", "songs.archive"},
                   "kw\t月亮代表我的心\nkw\t月亮代表我的心\nkw\t月亮之上\nkg\t大海\nfault:details-notjson\n");
        QCOMPARE(run.exitCode, 1);
        const QList<QJsonObject> out = jsonLines(run.out);
        // Five input lines give five events plus the summary. Checking the size first keeps the
        // at() calls below within range.
        QCOMPARE(out.size(), 6);
        // The events carry absolute paths, where the text lines print relative ones.
        const QString here = QDir::currentPath();
        // Whole objects are compared, so a missing key or an extra one fails the test.
        QCOMPARE(out.at(0),
                 (QJsonObject{{"event", "would_save"},
                              {"file", here + "/" + kMoon},
                              {"format", "128MP3"},
                              {"replaced", false},
                              {"query", QStringLiteral("月亮代表我的心")},
                              {"library", "kw"}}));
        QCOMPARE(out.at(1),
                 (QJsonObject{{"event", "would_skip"},
                              {"file", here + "/" + kMoon},
                              {"reason", "duplicate"},
                              {"of", QStringLiteral("月亮代表我的心")},
                              {"query", QStringLiteral("月亮代表我的心")},
                              {"library", "kw"}}));
        QCOMPARE(out.at(2),
                 (QJsonObject{{"event", "would_skip"},
                              {"file", here + QStringLiteral("/月亮之上__玲花曾毅.MP3")},
                              {"reason", "exists"},
                              {"query", QStringLiteral("月亮之上")},
                              {"library", "kw"}}));
        // An archived song is identified by its id; the event has no "file" key.
        QCOMPARE(out.at(3),
                 (QJsonObject{{"event", "would_skip"},
                              {"reason", "archived"},
                              {"id", "kg001"},
                              {"query", QStringLiteral("大海")},
                              {"library", "kg"}}));
        QCOMPARE(out.at(4).value("event").toString(), QStringLiteral("failed"));
        QCOMPARE(out.at(4).value("cause").toString(), QStringLiteral("not-json"));
        QJsonObject summary = untimed(out.at(5));
        // The three skipped are the duplicate, the existing file and the archived song; with one
        // saved and one failed they account for all five lines. "saved" counts what would be
        // saved, while "bytes" stays 0.
        QCOMPARE(summary,
                 (QJsonObject{{"event", "summary"},
                              {"saved", 1},
                              {"replaced", 0},
                              {"skipped", 3},
                              {"failed", 1},
                              {"stopped", 0},
                              {"not_started", 0},
                              {"bytes", 0},
                              {"interrupted", false},
                              {"dry_run", true}}));
        QCOMPARE(treeOf(QStringLiteral(".")), before);
        verifyNothingFetched();
    }

    // A Chinese desktop reads the dry run's lines in Chinese: saved, replaced with the
    // library that would serve, a duplicate, and the summary.
    void chineseLines()
    {
        QVERIFY(writeFile(QStringLiteral("月亮之上__玲花曾毅.MP3"), "old"));
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        // Replaces any LANG already in the environment, for this run only.
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        // With two libraries to choose from, the saved and replaced lines name the one that would
        // serve. The repeated song is still skipped as a duplicate despite --force-overwrites.
        const Run run = songdl({"batch", "-", "-j", "1", "-s", "--force-overwrites", "-l", "kw,kg"},
                               "月亮代表我的心\n月亮代表我的心\n月亮之上\n", env);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(
            lines(run.out),
            QStringList({QStringLiteral("将保存    %1（新文件，来自 酷我）").arg(kMoon),
                         QStringLiteral("将跳过    %1（与 月亮代表我的心 的文件同名）").arg(kMoon),
                         QStringLiteral("将替换    月亮之上__玲花曾毅.MP3（文件已存在，来自 酷我）"),
                         QStringLiteral(
                             "试运行：将保存 1 个，将替换 1 个，将跳过 1 个，失败 0 个；没有下载或写入任何内容。")}));
        QCOMPARE(contentsOf(QStringLiteral("月亮之上__玲花曾毅.MP3")), QByteArray("old"));
        verifyNothingFetched();
    }

    // search has nothing to try: the option is refused there, before any request.
    void searchRefusesIt()
    {
        const Run run = songdl({"search", "月", "-l", "kw", "--dry-run"});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(lines(run.err), QStringList{"songdl: --dry-run does not apply to search. (see songdl --help)"});
        // Stricter than verifyNothingFetched(), which would let a search request through.
        QCOMPARE(requests(), QList<QJsonObject>());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(SongdlDryRunTest)
#include "test_songdl_dry_run.moc"
