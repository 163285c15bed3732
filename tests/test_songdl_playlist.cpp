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
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// A batch of that many sized songs of 64 bytes ("sized:64:a1" ...), and the lines their
// playlist holds in the current folder.
QByteArray sizedBatch(int count)
{
    QByteArray input;
    for (int i = 1; i <= count; ++i)
        input += "sized:64:a" + QByteArray::number(i) + '\n';
    return input;
}

QString sizedEntries(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += entry(-1, QStringLiteral("替身"), QStringLiteral("sized a%1").arg(i),
                      QStringLiteral("sized a%1__替身.MP3").arg(i));
    return text;
}

// What stands at the name itself (a link not followed): "file", "link", "fifo", "device",
// "folder", "missing".
QString kindAt(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(status.st_mode))
        return QStringLiteral("device");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("file");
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

    // The same command twice with an archive and a playlist: the second run fetches nothing,
    // and its playlist lists each song the archive skipped at the file its archive line names,
    // by that file's name. A line of the older form (no path) or a file gone since leaves the
    // song out, and one line on standard error says so.
    void archivedSongsListed_data()
    {
        QTest::addColumn<QString>("change");  // between the runs: "none", "older archive", "file gone"
        QTest::newRow("same command again") << QStringLiteral("none");
        QTest::newRow("archive of the older form") << QStringLiteral("older archive");
        QTest::newRow("a file gone") << QStringLiteral("file gone");
    }

    void archivedSongsListed()
    {
        QFETCH(QString, change);
        const QStringList command{"batch",         "-",          "-o",    "saved",     "--archive",
                                  "songs.archive", "--playlist", "a.m3u", "--no-tags", "-q"};
        const QByteArray batch = "kw\t月亮代表我的心\nxm\t星晴\n";
        const QString moon = QStringLiteral("saved/月亮代表我的心__邓丽君.MP3");
        const QString star = QStringLiteral("saved/星晴__周杰伦.MP3");
        const Run first = songdl(command, batch);
        QCOMPARE(first.exitCode, 0);
        // In the order the tracks ended, which either may win.
        QStringList archived = lines(contentsOf(QStringLiteral("songs.archive")));
        archived.sort();
        QCOMPARE(archived,
                 QStringList({archiveLine(QStringLiteral("kw kw001"), QDir::current().absoluteFilePath(moon)),
                              archiveLine(QStringLiteral("xm xm001"), QDir::current().absoluteFilePath(star))}));
        const int moonSeconds = tagLibSeconds(moon);
        const int starSeconds = tagLibSeconds(star);
        QVERIFY(moonSeconds > 0 && starSeconds > 0);
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("a.m3u"))),
                 QStringLiteral("#EXTM3U\n")
                     + entry(moonSeconds, QStringLiteral("邓丽君"), QStringLiteral("月亮代表我的心"), moon)
                     + entry(starSeconds, QStringLiteral("周杰伦"), QStringLiteral("星晴"), star));

        if (change == QLatin1String("older archive"))
            QVERIFY(writeFile(QStringLiteral("songs.archive"), "kw kw001\nxm xm001\n"));
        if (change == QLatin1String("file gone"))
            QVERIFY(QFile::remove(moon));
        logStart_ = QFileInfo(logPath_).size();
        const Run again = songdl(command, batch);
        QCOMPARE(again.exitCode, 0);
        // Skipped without a request for either song.
        QCOMPARE(mediaTargets(), QStringList());
        for (const QJsonObject& request : requests())
            QVERIFY2(!request.value("body").toString().contains(QLatin1String("001")),
                     qPrintable(request.value("body").toString()));
        const QString moonLine = QStringLiteral("#EXTINF:%1,月亮代表我的心__邓丽君\n%2\n").arg(moonSeconds).arg(moon);
        const QString starLine = QStringLiteral("#EXTINF:%1,星晴__周杰伦\n%2\n").arg(starSeconds).arg(star);
        const QString unknownPlace =
            QStringLiteral("songdl: %1 is left out of the playlist: the archive does not say where it was saved.");
        if (change == QLatin1String("none")) {
            QCOMPARE(QString::fromUtf8(again.err), QString());
            QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("a.m3u"))),
                     QStringLiteral("#EXTM3U\n") + moonLine + starLine);
        } else if (change == QLatin1String("older archive")) {
            QCOMPARE(lines(again.err),
                     QStringList({unknownPlace.arg(QStringLiteral("酷我 月亮代表我的心")),
                                  unknownPlace.arg(QStringLiteral("虾米 星晴"))}));
            QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("a.m3u"))), QStringLiteral("#EXTM3U\n"));
            // The older file is left as it was: nothing was saved.
            QCOMPARE(contentsOf(QStringLiteral("songs.archive")), QByteArray("kw kw001\nxm xm001\n"));
        } else {
            QCOMPARE(lines(again.err),
                     QStringList{QStringLiteral("songdl: 酷我 月亮代表我的心 is left out of the playlist: its file "
                                                "\"%1\" is gone.")
                                     .arg(QDir::current().absoluteFilePath(moon))});
            QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("a.m3u"))), QStringLiteral("#EXTM3U\n") + starLine);
        }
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

    // A long batch, eight at once: every track is listed in the input's order, however they
    // ended, and the text (longer than one write) is whole.
    void longBatchListedInOrder()
    {
        constexpr int kTracks = 1500;
        QByteArray input;
        QString text = QStringLiteral("#EXTM3U\n");
        for (int i = 1; i <= kTracks; ++i) {
            input += "sized:1:t" + QByteArray::number(i) + '\n';
            text += entry(-1, QStringLiteral("替身"), QStringLiteral("sized t%1").arg(i),
                          QStringLiteral("sized t%1__替身.MP3").arg(i));
        }
        QVERIFY(text.toUtf8().size() > 64 * 1024);
        const Run run = songdl({"batch", "-", "-q", "-j", "8", "--playlist", "long.m3u"}, input);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("long.m3u"))), text);
        QCOMPARE(filesIn(QStringLiteral(".")).size(), kTracks + 1);
    }

    // The entries wait in the temporary folder while the run goes on: where none can be made
    // there, the playlist is not written, and one line says why; the tracks stay.
    void noTemporaryFolder()
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("TMPDIR"), QDir::current().filePath(QStringLiteral("missing")));
        const Run run = songdl({"batch", "-", "-q", "--no-tags", "--playlist", "run.m3u"}, "xm\t星晴\n", env);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        const QStringList err = lines(run.err);
        QCOMPARE(err.size(), 1);
        QVERIFY2(err.at(0).startsWith(QStringLiteral(
                     "songdl: Cannot write the playlist \"run.m3u\": no temporary file for its entries: ")),
                 qPrintable(err.at(0)));
        QCOMPARE(contentsOf(QStringLiteral("星晴__周杰伦.MP3")), catalogueMedia("xm001"));
        QCOMPARE(filesIn(QStringLiteral(".")), QStringList{QStringLiteral("星晴__周杰伦.MP3")});
    }

    // A playlist that cannot be written: one line names it and says why, the exit status is 1,
    // the tracks stay, and nothing half-written is left.
    void unwritablePlaylist_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("why");  // "@": the case's folder
        QTest::newRow("its folder is missing")
            << QStringLiteral("missing/run.m3u") << QStringLiteral("No such file or directory");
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

    // A playlist that cannot be written whole (here past a file-size limit, in dash's 512-byte
    // blocks) leaves the one there before as it was, and no part of the new one: one line says
    // why, the exit status is 1, the tracks stay.
    void failedWriteKeepsTheOldPlaylist_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QByteArray>("before");  // empty: no playlist there before
        QTest::addColumn<bool>("present");       // the track is there already (--skip-existing)
        QTest::addColumn<int>("tracks");
        // Sixteen 64-byte tracks fit under the limit; their playlist (about 800 bytes) not.
        QTest::newRow("past the limit, an old playlist") << 1 << QByteArray("an older playlist\n") << false << 16;
        QTest::newRow("past the limit, none before") << 1 << QByteArray() << false << 16;
        // Nothing at all can be written: the one track is there already.
        QTest::newRow("no byte fits") << 0 << QByteArray("an older playlist\n") << true << 1;
    }

    void failedWriteKeepsTheOldPlaylist()
    {
        QFETCH(int, blocks);
        QFETCH(QByteArray, before);
        QFETCH(bool, present);
        QFETCH(int, tracks);
        if (!before.isEmpty())
            QVERIFY(writeFile(QStringLiteral("run.m3u8"), before));
        if (present)
            QVERIFY(writeFile(QStringLiteral("sized a1__替身.MP3"), "old track"));
        const QString script =
            QStringLiteral(R"(ulimit -f %1 && exec "$SONGDL" batch - -q --skip-existing --playlist run.m3u8)")
                .arg(blocks);
        const Run run = shell(script, sizedBatch(tracks));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(lines(run.err),
                 QStringList{QStringLiteral("songdl: Cannot write the playlist \"run.m3u8\": File too large.")});
        QStringList expected;
        for (int i = 1; i <= tracks; ++i) {
            const QString name = QStringLiteral("sized a%1__替身.MP3").arg(i);
            QCOMPARE(contentsOf(name), present ? QByteArray("old track") : sizedMedia(64));
            expected << name;
        }
        if (!before.isEmpty()) {
            QCOMPARE(contentsOf(QStringLiteral("run.m3u8")), before);
            expected << QStringLiteral("run.m3u8");
        }
        expected.sort();
        QCOMPARE(filesIn(QStringLiteral(".")), expected);  // nothing half-written beside them

        // The same run with room for the playlist writes it whole.
        const Run whole = songdl({"batch", "-", "-q", "--skip-existing", "--playlist", "run.m3u8"}, sizedBatch(tracks));
        QCOMPARE(whole.exitCode, 0);
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("run.m3u8"))),
                 QStringLiteral("#EXTM3U\n") + sizedEntries(tracks));
    }

    // Only a regular file, or a name where nothing stands, can be the playlist: a link (also
    // one that points nowhere), a FIFO, a device, a folder or a /proc file is refused in one
    // line before any request, and left as it was.
    void playlistPlaceRefused_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("stands");  // what is made there first
        QTest::addColumn<QString>("why");
        const QString link = QStringLiteral("it is a symbolic link, not a regular file");
        QTest::newRow("a link to a file") << QStringLiteral("run.m3u8") << QStringLiteral("link") << link;
        QTest::newRow("a link to nowhere") << QStringLiteral("run.m3u8") << QStringLiteral("dangling") << link;
        QTest::newRow("a link in a folder") << QStringLiteral("lists/run.m3u8") << QStringLiteral("link") << link;
        QTest::newRow("a FIFO") << QStringLiteral("run.m3u8") << QStringLiteral("fifo")
                                << QStringLiteral("it is a pipe, not a regular file");
        QTest::newRow("a device") << QStringLiteral("run.m3u8") << QStringLiteral("device")
                                  << QStringLiteral("it is a device, not a regular file");
        QTest::newRow("a folder") << QStringLiteral("lists") << QStringLiteral("folder")
                                  << QStringLiteral("it is a folder, not a file");
        QTest::newRow("a /proc file") << QStringLiteral("/proc/self/comm") << QString()
                                      << QStringLiteral("it is a /proc file, not a regular file");
        QTest::newRow("standard output") << QStringLiteral("/dev/stdout") << QString() << link;
    }

    void playlistPlaceRefused()
    {
        QFETCH(QString, playlist);
        QFETCH(QString, stands);
        QFETCH(QString, why);
        QVERIFY(QDir().mkpath(QStringLiteral("lists")));
        QVERIFY(writeFile(QStringLiteral("target.m3u8"), "the link's target\n"));
        const QByteArray name = QFile::encodeName(playlist);
        if (stands == QLatin1String("link"))
            QCOMPARE(::symlink(QFile::encodeName(QDir::current().absoluteFilePath("target.m3u8")).constData(),
                               name.constData()),
                     0);
        else if (stands == QLatin1String("dangling"))
            QCOMPARE(::symlink("nowhere.m3u8", name.constData()), 0);
        else if (stands == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        else if (stands == QLatin1String("device") && ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device needs root");
        const QString before = kindAt(playlist);
        const Run run = songdl({"batch", "-", "-q", "--playlist", playlist}, "xm\t星晴\n");
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(lines(run.err),
                 QStringList{QStringLiteral("songdl: Cannot use \"%1\" as the playlist: %2.").arg(playlist, why)});
        QCOMPARE(requests().size(), 0);
        QCOMPARE(kindAt(playlist), before);
        QCOMPARE(contentsOf(QStringLiteral("target.m3u8")), QByteArray("the link's target\n"));
        QCOMPARE(filesIn(QStringLiteral("lists")),
                 stands == QLatin1String("link") && playlist.startsWith(QLatin1String("lists/"))
                     ? QStringList{QStringLiteral("run.m3u8")}
                     : QStringList());
    }

    // --playlist /dev/stdout with the output sent to a file: the file is not replaced (nor
    // written through /dev/stdout's links).
    void standardOutputFileKept()
    {
        QVERIFY(writeFile(QStringLiteral("out.txt"), "kept\n"));
        const Run run =
            shell(QStringLiteral(R"(exec "$SONGDL" batch - -q --playlist /dev/stdout >> out.txt)"), "xm\t星晴\n");
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(
            lines(run.err),
            QStringList{QStringLiteral(
                "songdl: Cannot use \"/dev/stdout\" as the playlist: it is a symbolic link, not a regular file.")});
        QCOMPARE(requests().size(), 0);
        QCOMPARE(kindAt(QStringLiteral("out.txt")), QStringLiteral("file"));
        QCOMPARE(contentsOf(QStringLiteral("out.txt")), QByteArray("kept\n"));
        QCOMPARE(filesIn(QStringLiteral(".")), QStringList{QStringLiteral("out.txt")});
    }

    // A playlist whose folder is reached through a link lists paths from the folder it really
    // lands in, as a player resolves them: each leads to its track.
    void linkedFolders_data()
    {
        QTest::addColumn<QString>("link");    // made in the case's folder
        QTest::addColumn<QString>("target");  // where it points, from the case's folder
        QTest::addColumn<QString>("folder");  // -o
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("toTracks");
        QTest::newRow("the playlist's folder elsewhere")
            << QStringLiteral("lists") << QStringLiteral("store/deep/lists") << QStringLiteral("music")
            << QStringLiteral("lists/run.m3u8") << QStringLiteral("../../../music/");
        QTest::newRow("the playlist's folder is the tracks'")
            << QStringLiteral("beside") << QStringLiteral("music") << QStringLiteral("music")
            << QStringLiteral("beside/run.m3u8") << QString();
        QTest::newRow("the tracks' folder elsewhere")
            << QStringLiteral("tunes") << QStringLiteral("store/music") << QStringLiteral("tunes")
            << QStringLiteral("lists/run.m3u8") << QStringLiteral("../store/music/");
        QTest::newRow("a link above both")
            << QStringLiteral("up") << QStringLiteral("store/deep") << QStringLiteral("up/music")
            << QStringLiteral("up/lists/run.m3u8") << QStringLiteral("../music/");
    }

    void linkedFolders()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, folder);
        QFETCH(QString, playlist);
        QFETCH(QString, toTracks);
        for (const QString& made : {target, QStringLiteral("lists"), QStringLiteral("music"),
                                    QStringLiteral("store/deep/lists"), QStringLiteral("store/deep/music")}) {
            if (made != link)
                QVERIFY(QDir().mkpath(made));
        }
        QCOMPARE(::symlink(QFile::encodeName(QDir::current().absoluteFilePath(target)).constData(),
                           QFile::encodeName(link).constData()),
                 0);
        const Run run = songdl({"batch", "-", "-q", "-o", folder, "--playlist", playlist}, sizedBatch(2));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QString text = QStringLiteral("#EXTM3U\n");
        for (int i = 1; i <= 2; ++i)
            text += entry(-1, QStringLiteral("替身"), QStringLiteral("sized a%1").arg(i),
                          toTracks + QStringLiteral("sized a%1__替身.MP3").arg(i));
        QCOMPARE(QString::fromUtf8(contentsOf(playlist)), text);
        // As a player reads it: from the folder the playlist really is in.
        const QDir real(QFileInfo(QFileInfo(playlist).absolutePath()).canonicalFilePath());
        const QStringList paths = lines(contentsOf(playlist)).filter(QRegularExpression(QStringLiteral("^[^#]")));
        QCOMPARE(paths.size(), 2);
        for (const QString& path : paths)
            QCOMPARE(contentsOf(real.filePath(path)), sizedMedia(64));
    }

    // A path that would begin with "#" is a comment to every M3U reader: it begins with "./",
    // which names the same file; a "#" further on is left as it is.
    void entryBeginningWithHash_data()
    {
        QTest::addColumn<QString>("name");  // --name
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("path");  // the track's line
        QTest::newRow("in the playlist's folder") << QStringLiteral("#{title}") << QStringLiteral(".")
                                                  << QStringLiteral("run.m3u8") << QStringLiteral("./#sized a1.MP3");
        QTest::newRow("beside the tracks") << QStringLiteral("#{title}") << QStringLiteral("out")
                                           << QStringLiteral("out/run.m3u8") << QStringLiteral("./#sized a1.MP3");
        QTest::newRow("a folder of that name") << QStringLiteral("#{singer}/{title}") << QStringLiteral(".")
                                               << QStringLiteral("run.m3u8") << QStringLiteral("./#替身/sized a1.MP3");
        QTest::newRow("in another folder") << QStringLiteral("#{title}") << QStringLiteral("out")
                                           << QStringLiteral("run.m3u8") << QStringLiteral("out/#sized a1.MP3");
        QTest::newRow("further on") << QStringLiteral("{title} #1") << QStringLiteral(".") << QStringLiteral("run.m3u8")
                                    << QStringLiteral("sized a1 #1.MP3");
    }

    void entryBeginningWithHash()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, playlist);
        QFETCH(QString, path);
        const Run run =
            songdl({"batch", "-", "-q", "-o", folder, "--name", name, "--playlist", playlist}, sizedBatch(1));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(QString::fromUtf8(contentsOf(playlist)),
                 QStringLiteral("#EXTM3U\n") + entry(-1, QStringLiteral("替身"), QStringLiteral("sized a1"), path));
        QCOMPARE(contentsOf(QFileInfo(playlist).absoluteDir().filePath(path)), sizedMedia(64));
    }

    // Two songs a template folds onto one file: the first is saved, the later its duplicate;
    // every line of that file names the song it holds, with its length. ({row}, empty in a
    // batch, makes the templates ones that are taken.)
    void foldedSongsNameTheirFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("listed");  // "file|singer|title" of each line, in order
        QTest::addColumn<int>("duplicates");
        QTest::newRow("sized songs") << QStringLiteral("{singer}{row}") << sizedBatch(3)
                                     << QStringList{"替身.MP3|替身|sized a1", "替身.MP3|替身|sized a1",
                                                    "替身.MP3|替身|sized a1"}
                                     << 2;
        QTest::newRow("songs with a length")
            << QStringLiteral("{library}{row}") << QByteArray("kw\t月亮代表我的心\nkg\t二重唱\nkw\t月亮之上\n")
            << QStringList{"酷我.MP3|邓丽君|月亮代表我的心", "酷狗.MP3|甲歌手/乙歌手|二重唱",
                           "酷我.MP3|邓丽君|月亮代表我的心"}
            << 1;
    }

    void foldedSongsNameTheirFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, listed);
        QFETCH(int, duplicates);
        const Run run = songdl({"batch", "-", "-j", "2", "--name", name, "--playlist", "run.m3u8"}, input);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(lines(run.out).filter(QRegularExpression(QStringLiteral("^duplicate "))).size(), duplicates);
        QString text = QStringLiteral("#EXTM3U\n");
        for (const QString& line : listed) {
            const QStringList parts = line.split(QLatin1Char('|'));
            const QString& file = parts.at(0);
            // The sized songs' bytes are no audio: their length is unknown.
            const int seconds = file.startsWith(QStringLiteral("替身")) ? -1 : tagLibSeconds(file);
            QVERIFY(seconds == -1 || (seconds >= 1 && seconds <= 2));
            text += entry(seconds, parts.at(1), parts.at(2), file);
        }
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("run.m3u8"))), text);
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
