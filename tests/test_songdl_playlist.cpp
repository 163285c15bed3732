// SPDX-License-Identifier: MIT
// songdl's --playlist through the real program against the stand-in: the M3U it writes once a
// run ends (in input order, with the tracks' playing times and paths relative to the
// playlist), also after a stop signal, and what it does when the playlist cannot be written.

#include "songdl_fixture.h"
#include "window_driver.h"

#include <fileref.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

using namespace songdl_test;

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The track's length as TagLib reads it from the file, in whole seconds.
int tagLibSeconds(const QString& path)
{
    const TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (ref.isNull() || !ref.audioProperties())
        return -2;
    return qRound(ref.audioProperties()->lengthInMilliseconds() / 1000.0);
}

QString entry(int seconds, const QString& singer, const QString& title, const QString& path)
{
    return QStringLiteral("#EXTINF:%1,%2 - %3\n%4\n").arg(seconds).arg(singer, title, path);
}

}  // namespace

class SongdlPlaylistTest : public SongdlFixture {
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // A batch of a saved track, one already there, a duplicate of the first, a failure and
    // another saved one: the playlist lists them in the batch's order (not the order they
    // ended in, three at once), the failure left out, the duplicate at its own place; the
    // paths lead from the playlist's folder to the tracks.
    void batchPlaylist_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("toTracks");  // how the playlist's paths begin
        QTest::addColumn<bool>("tags");
        QTest::newRow("in another folder") << QStringLiteral("lists/run.m3u") << QStringLiteral("../out/") << true;
        QTest::newRow("in another folder, untagged")
            << QStringLiteral("lists/run.m3u") << QStringLiteral("../out/") << false;
        QTest::newRow("in the current folder") << QStringLiteral("run.m3u8") << QStringLiteral("out/") << true;
        QTest::newRow("beside the tracks") << QStringLiteral("out/run.m3u") << QString() << true;
        QTest::newRow("by an absolute path")
            << QStringLiteral("@/lists/deeper/run.m3u") << QStringLiteral("../../out/") << true;
    }

    void batchPlaylist()
    {
        QFETCH(QString, playlist);
        QFETCH(QString, toTracks);
        QFETCH(bool, tags);
        playlist.replace(QLatin1Char('@'), QDir::currentPath());
        QVERIFY(QDir().mkpath(QFileInfo(playlist).absolutePath()));
        QVERIFY(QDir().mkpath(QStringLiteral("out")));
        QVERIFY(writeFile(QStringLiteral("out/月亮代表我的心__邓丽君.MP3"), "old track"));
        // A playlist there already is replaced whole.
        QVERIFY(writeFile(playlist, "an older playlist\n"));
        QStringList arguments{"batch", "-", "-o", "out", "--skip-existing", "-q", "--playlist", playlist};
        if (!tags)
            arguments << QStringLiteral("--no-tags");
        const Run run = songdl(arguments, "xm\t星晴\nkw\t月亮代表我的心\nqq\tfault:media-404\n虾米\t星晴\nkg\t大海\n");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lines(run.out).size(), 1);  // -q: the failure only
        QVERIFY2(lines(run.out).value(0).startsWith(
                     QStringLiteral("failed     QQ fault:media-404 (故障 by 替身, 128MP3): ")),
                 qPrintable(lines(run.out).value(0)));
        QCOMPARE(lines(run.err), lines(run.out));
        const int star = tagLibSeconds(QStringLiteral("out/星晴__周杰伦.MP3"));
        const int sea = tagLibSeconds(QStringLiteral("out/大海__张雨生.MP3"));
        QVERIFY(star >= 1 && star <= 2);
        QVERIFY(sea >= 1 && sea <= 2);
        const QString text = QStringLiteral("#EXTM3U\n")
            + entry(star, QStringLiteral("周杰伦"), QStringLiteral("星晴"),
                    toTracks + QStringLiteral("星晴__周杰伦.MP3"))
            + entry(-1, QStringLiteral("邓丽君"), QStringLiteral("月亮代表我的心"),
                    toTracks + QStringLiteral("月亮代表我的心__邓丽君.MP3"))
            + entry(star, QStringLiteral("周杰伦"), QStringLiteral("星晴"),
                    toTracks + QStringLiteral("星晴__周杰伦.MP3"))
            + entry(sea, QStringLiteral("张雨生"), QStringLiteral("大海"),
                    toTracks + QStringLiteral("大海__张雨生.MP3"));
        QCOMPARE(QString::fromUtf8(contentsOf(playlist)), text);
        QCOMPARE(contentsOf(playlist), text.toUtf8());  // UTF-8, no byte order mark
        // The track already there stays as it was; nothing else is left beside the playlist.
        QCOMPARE(contentsOf(QStringLiteral("out/月亮代表我的心__邓丽君.MP3")), QByteArray("old track"));
        if (!tags)
            QCOMPARE(contentsOf(QStringLiteral("out/星晴__周杰伦.MP3")), catalogueMedia("xm001"));
        QStringList expected{QStringLiteral("大海__张雨生.MP3"), QStringLiteral("星晴__周杰伦.MP3"),
                             QStringLiteral("月亮代表我的心__邓丽君.MP3")};
        if (toTracks.isEmpty())
            expected << QFileInfo(playlist).fileName();
        expected.sort();
        QCOMPARE(filesIn(QStringLiteral("out")), expected);
        if (!toTracks.isEmpty())
            QCOMPARE(filesIn(QFileInfo(playlist).absolutePath()), QStringList{QFileInfo(playlist).fileName()});
    }

    // Tracks already there (--skip-existing) are listed with the lengths their own headers
    // give, read the same bounded way; a FIFO standing at a track's name is not read (it would
    // never end): its length is unknown.
    void presentTracksRead()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("out")));
        QVERIFY(writeFile(QStringLiteral("out/月亮代表我的心__邓丽君.MP3"), catalogueMedia("kw001", "320MP3")));
        QVERIFY(writeFile(QStringLiteral("out/大海__张雨生.MP3"), "not audio"));
        QCOMPARE(::mkfifo("out/星晴__周杰伦.MP3", 0600), 0);
        const Run run = songdl({"batch", "-", "-o", "out", "--skip-existing", "-q", "--playlist", "present.m3u"},
                               "kw\t月亮代表我的心\nxm\t星晴\nkg\t大海\n酷我\t月亮代表我的心\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const int moon = tagLibSeconds(QStringLiteral("out/月亮代表我的心__邓丽君.MP3"));
        QVERIFY(moon >= 1 && moon <= 2);
        QCOMPARE(
            QString::fromUtf8(contentsOf(QStringLiteral("present.m3u"))),
            QStringLiteral("#EXTM3U\n")
                + entry(moon, QStringLiteral("邓丽君"), QStringLiteral("月亮代表我的心"),
                        QStringLiteral("out/月亮代表我的心__邓丽君.MP3"))
                + entry(-1, QStringLiteral("周杰伦"), QStringLiteral("星晴"), QStringLiteral("out/星晴__周杰伦.MP3"))
                + entry(-1, QStringLiteral("张雨生"), QStringLiteral("大海"), QStringLiteral("out/大海__张雨生.MP3"))
                + entry(moon, QStringLiteral("邓丽君"), QStringLiteral("月亮代表我的心"),
                        QStringLiteral("out/月亮代表我的心__邓丽君.MP3")));
        QCOMPARE(mediaTargets(), QStringList());
    }

    // get's rows in their order; Monkey's Audio and M4A take their lengths from their headers.
    void getRowsInOtherFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("APE") << QStringLiteral("APE");
        QTest::newRow("M4A") << QStringLiteral("24AAC");
        QTest::newRow("320 kbit/s MP3") << QStringLiteral("320MP3");
    }

    void getRowsInOtherFormats()
    {
        QFETCH(QString, format);
        const Run run = songdl({"get", "月", "-l", "kw", "-n", "0,2", "-f", format + QStringLiteral("/128MP3"), "-q",
                                "--playlist", "月.m3u"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QStringList names = filesIn(QStringLiteral("."));
        names.removeOne(QStringLiteral("月.m3u"));
        QCOMPARE(names.size(), 2);
        // kw001 has every format; kw006 only MP3s.
        const QString first = names.filter(QStringLiteral("月亮代表我的心")).value(0);
        const QString second = names.filter(QStringLiteral("月亮之上")).value(0);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        const QString text = QStringLiteral("#EXTM3U\n")
            + entry(tagLibSeconds(first), QStringLiteral("邓丽君"), QStringLiteral("月亮代表我的心"), first)
            + entry(tagLibSeconds(second), QStringLiteral("玲花/曾毅"), QStringLiteral("月亮之上"), second);
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("月.m3u"))), text);
    }

    // A song the archive skips was never named: it is left out.
    void archivedSongLeftOut()
    {
        QVERIFY(writeFile(QStringLiteral("songs.archive"), "kw kw001\n"));
        const Run run = songdl({"batch", "-", "--archive", "songs.archive", "-q", "--no-tags", "--playlist", "a.m3u"},
                               "kw\t月亮代表我的心\nxm\t星晴\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("a.m3u"))),
                 QStringLiteral("#EXTM3U\n")
                     + entry(tagLibSeconds(QStringLiteral("星晴__周杰伦.MP3")), QStringLiteral("周杰伦"),
                             QStringLiteral("星晴"), QStringLiteral("星晴__周杰伦.MP3")));
    }

    // A stop signal while a transfer stalls: the run ends with the signal's status, and the
    // playlist lists what was saved up to then (the stalled track is left out).
    void stopStillWritesThePlaylist_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }

    void stopStillWritesThePlaylist()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QProcess process;
        prepare(process, {"batch", "-", "--json", "--playlist", "stopped.m3u"},
                environment(standin_.serviceHost, kToken));
        process.start();
        process.write("kw\t月亮代表我的心\nfault:media-stall\nsized:1024:a\n");
        process.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("sized a__替身.MP3")), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("月亮代表我的心__邓丽君.MP3")), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(writesPartialTrack(process.processId()), 20'000);
        QVERIFY(catchesSignal(process.processId(), signal));
        QVERIFY(!QFileInfo::exists(QStringLiteral("stopped.m3u")));  // written at the end only
        ::kill(pid_t(process.processId()), signal);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, exitCode);
        // Reported as they ended; listed in the input's order.
        QStringList ended = events(jsonLines(run.out));
        ended.sort();
        QCOMPARE(ended,
                 QStringList({QStringLiteral("saved sized a__替身.MP3"),
                              QStringLiteral("saved 月亮代表我的心__邓丽君.MP3"), QStringLiteral("stopped ")}));
        const int moon = tagLibSeconds(QStringLiteral("月亮代表我的心__邓丽君.MP3"));
        QVERIFY(moon >= 1 && moon <= 2);
        // The sized song's bytes are no audio: its length is unknown.
        QCOMPARE(
            QString::fromUtf8(contentsOf(QStringLiteral("stopped.m3u"))),
            QStringLiteral("#EXTM3U\n")
                + entry(moon, QStringLiteral("邓丽君"), QStringLiteral("月亮代表我的心"),
                        QStringLiteral("月亮代表我的心__邓丽君.MP3"))
                + entry(-1, QStringLiteral("替身"), QStringLiteral("sized a"), QStringLiteral("sized a__替身.MP3")));
        QCOMPARE(filesIn(QStringLiteral(".")),
                 QStringList({QStringLiteral("sized a__替身.MP3"), QStringLiteral("stopped.m3u"),
                              QStringLiteral("月亮代表我的心__邓丽君.MP3")}));
    }

    // A playlist that cannot be written: one line names it and says why, the exit status is 1,
    // the tracks stay, and nothing half-written is left.
    void unwritablePlaylist_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("why");  // "@": the case's folder
        QTest::newRow("its folder is missing")
            << QStringLiteral("missing/run.m3u") << QStringLiteral("No such file or directory");
        QTest::newRow("a folder stands there")
            << QStringLiteral("lists") << QStringLiteral("Filename refers to a directory");
        QTest::newRow("the track's own path")
            << QStringLiteral("out/星晴__周杰伦.MP3") << QStringLiteral("it is the track \"@/out/星晴__周杰伦.MP3\"");
        QTest::newRow("the track's path by another way")
            << QStringLiteral("lists/../out/./星晴__周杰伦.MP3")
            << QStringLiteral("it is the track \"@/out/星晴__周杰伦.MP3\"");
    }

    void unwritablePlaylist()
    {
        QFETCH(QString, playlist);
        QFETCH(QString, why);
        why.replace(QLatin1Char('@'), QDir::currentPath());  // the case's own folder
        QVERIFY(QDir().mkpath(QStringLiteral("lists")));
        const Run run = songdl({"batch", "-", "-o", "out", "-q", "--no-tags", "--playlist", playlist}, "xm\t星晴\n");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        const QStringList err = lines(run.err);
        QCOMPARE(err.size(), 1);
        const QString start = QStringLiteral("songdl: Cannot write the playlist \"%1\": ").arg(playlist);
        QCOMPARE(err.at(0), start + why + QLatin1Char('.'));
        QCOMPARE(contentsOf(QStringLiteral("out/星晴__周杰伦.MP3")), catalogueMedia("xm001"));
        QCOMPARE(filesIn(QStringLiteral("out")), QStringList{QStringLiteral("星晴__周杰伦.MP3")});
        QCOMPARE(filesIn(QStringLiteral("lists")), QStringList());
        QCOMPARE(filesIn(QStringLiteral(".")), QStringList());
    }

    // The playlist is per run: an option of get and batch only, naming a file.
    void playlistOptionRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("search") << QStringList{"search", "月", "--playlist", "a.m3u"}
                                << QStringLiteral("songdl: --playlist does not apply to search. (see songdl --help)");
        QTest::newRow("no file") << QStringList{"get", "月", "--playlist", ""}
                                 << QStringLiteral("songdl: --playlist wants a file. (see songdl --help)");
    }

    void playlistOptionRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run run = songdl(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(lines(run.err).value(0), error);
        QCOMPARE(requests().size(), 0);
        QCOMPARE(filesIn(QStringLiteral(".")), QStringList());
    }

    // A playlist would replace the list being read or the archive: refused before any request,
    // both left as they were.
    void playlistOverItsInputRefused_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::newRow("the batch file") << QStringLiteral("list.txt");
        QTest::newRow("the batch file another way") << QStringLiteral("./lists/../list.txt");
        QTest::newRow("the archive") << QStringLiteral("songs.archive");
    }

    void playlistOverItsInputRefused()
    {
        QFETCH(QString, playlist);
        QVERIFY(QDir().mkpath(QStringLiteral("lists")));
        QVERIFY(writeFile(QStringLiteral("list.txt"), "xm\t星晴\n"));
        QVERIFY(writeFile(QStringLiteral("songs.archive"), "kw kw001\n"));
        const Run run = songdl({"batch", "list.txt", "--archive", "songs.archive", "--playlist", playlist});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(
            lines(run.err),
            QStringList{
                QStringLiteral("songdl: The playlist \"%1\" cannot be the batch file or the archive.").arg(playlist)});
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(requests().size(), 0);
        QCOMPARE(contentsOf(QStringLiteral("list.txt")), QByteArray("xm\t星晴\n"));
        QCOMPARE(contentsOf(QStringLiteral("songs.archive")), QByteArray("kw kw001\n"));
        QCOMPARE(filesIn(QStringLiteral(".")),
                 QStringList({QStringLiteral("list.txt"), QStringLiteral("songs.archive")}));
    }

    // A playlist belongs to one run: the settings file cannot set one (its key is warned of as
    // unknown, and no playlist is written).
    void noPlaylistSetting()
    {
        const Run run =
            withSettingsFile("[songdl]\nplaylist=set.m3u\n", {"get", "星晴", "-l", "xm", "-q", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("songdl: warning: ") && run.err.contains("playlist"), run.err.constData());
        QCOMPARE(filesIn(QStringLiteral(".")), QStringList{QStringLiteral("星晴__周杰伦.MP3")});
    }
};

QTEST_GUILESS_MAIN(SongdlPlaylistTest)
#include "test_songdl_playlist.moc"
