// SPDX-License-Identifier: MIT
// What songdl reads besides the service, through the real program: a batch list that is a
// FIFO is read as a stream and never holds up a stop signal, a device is refused, a batch line
// over 64 KiB fails alone, and a settings file that cannot be used stops songdl with one line
// naming it.
#include "songdl_fixture.h"
#include "window_driver.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace songdl_test;

namespace {

// The process holds the file open (one of its descriptors leads to it).
bool holdsOpen(qint64 pid, const QString& path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd) == wanted)
            return true;
    }
    return false;
}

// The writing end of a FIFO, once a reader has it open (until then: -1).
int fifoWriter(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

QString savedLine(const QString& name, const char* mid)
{
    return QStringLiteral("saved      %1  (%2 bytes)").arg(name).arg(catalogueMedia(mid).size());
}

// What to put where the settings file goes.
enum class Settings { Fifo, Device, Folder, OverTheBound, LinkLoop, Utf16, NulBytes, NoPermission };

}  // namespace

class SongdlInputsTest : public SongdlFixture {
    Q_OBJECT

    QString settingsPath() const { return home_.filePath(QStringLiteral("config/song-downloader/settings.ini")); }

    // Runs until it ends by itself, or kills it after a while (a run held up for good).
    static Run finishSoon(QProcess& process)
    {
        if (!process.waitForFinished(20'000))
            process.kill();
        return finish(process);
    }

    // Makes the settings file as the case wants; false when it could not.
    bool makeSettings(Settings kind)
    {
        const QString path = settingsPath();
        const QByteArray name = QFile::encodeName(path);
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        switch (kind) {
        case Settings::Fifo:
            return ::mkfifo(name.constData(), 0600) == 0;
        case Settings::Device:
            return QFile::link(QStringLiteral("/dev/zero"), path);
        case Settings::Folder:
            return QDir().mkdir(path);
        case Settings::OverTheBound:
            return writeFile(path, "[songdl]\njobs=1\n" + QByteArray(1024 * 1024 - 16, ';') + "\n");
        case Settings::LinkLoop:
            return ::symlink(name.constData(), name.constData()) == 0;
        case Settings::Utf16: {
            const QString text = QStringLiteral("[songdl]\r\njobs=1\r\n");
            return writeFile(path,
                             "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        }
        case Settings::NulBytes:
            return writeFile(path, QByteArray("[songdl]\njobs=1\n\0\n", 18));
        case Settings::NoPermission:
            return writeFile(path, "[songdl]\njobs=1\n") && ::chmod(name.constData(), 0) == 0;
        }
        return false;
    }

    void removeSettings()
    {
        const QString path = settingsPath();
        if (!QFile::remove(path))
            QDir().rmdir(path);
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // A FIFO named as the batch is read as its writer writes: each line is fetched as it
    // comes, and the batch ends when the writer closes it.
    void fifoBatchIsAStream()
    {
        QVERIFY(::mkfifo("list", 0600) == 0);
        QProcess process;
        prepare(process, {"batch", "list", "--json", "--no-tags"}, environment(standin_.serviceHost, kToken));
        process.start();
        // Opened once: QTRY_VERIFY would open it again after its wait.
        int writer = -1;
        for (QDeadlineTimer deadline(20'000); writer < 0 && !deadline.hasExpired(); QTest::qWait(10))
            writer = fifoWriter(QStringLiteral("list"));
        QVERIFY(writer >= 0);
        QVERIFY(writeAll(writer, "sized:1024:a\n"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("sized a__替身.MP3")), 20'000);
        QVERIFY(writeAll(writer, "kw\t月亮代表我的心\n"));
        ::close(writer);
        const Run run = finishSoon(process);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(events(jsonLines(run.out)),
                 QStringList(
                     {QStringLiteral("saved sized a__替身.MP3"), QStringLiteral("saved 月亮代表我的心__邓丽君.MP3")}));
        QCOMPARE(contentsOf(QStringLiteral("月亮代表我的心__邓丽君.MP3")), catalogueMedia("kw001"));
    }

    // A FIFO no one writes yet does not hold songdl: it is open at once, and a stop signal
    // ends the run at once with its status and summary.
    void stopWhileTheFifoWaits_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
    }

    void stopWhileTheFifoWaits()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QVERIFY(::mkfifo("list", 0600) == 0);
        QProcess process;
        prepare(process, {"batch", "list", "--json"}, environment(standin_.serviceHost, kToken));
        process.start();
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(process.processId(), QStringLiteral("list")), 20'000);
        QVERIFY(catchesSignal(process.processId(), signal));
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(5'000));
        const Run run = finishSoon(process);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(jsonLines(run.out).size(), 1);
        QCOMPARE(untimed(jsonLines(run.out).value(0)), summary(0, 0, 0, 0, true));
        QCOMPARE(requests().size(), 0);
    }

    // A device is no list (/dev/zero would never end): one line, exit status 2, nothing asked.
    void deviceBatchIsRefused_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("line");
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << QStringLiteral("C.UTF-8")
                                   << QStringLiteral("songdl: Cannot use \"/dev/zero\" as the batch file: it is a "
                                                     "device, not a regular file.");
        QTest::newRow("/dev/null") << QStringLiteral("/dev/null") << QStringLiteral("C.UTF-8")
                                   << QStringLiteral("songdl: Cannot use \"/dev/null\" as the batch file: it is a "
                                                     "device, not a regular file.");
        QTest::newRow("/dev/zero in Chinese")
            << QStringLiteral("/dev/zero") << QStringLiteral("zh_CN.UTF-8")
            << QStringLiteral("songdl: 不能把“/dev/zero”用作批量文件：这是设备，不是普通文件。");
    }

    void deviceBatchIsRefused()
    {
        QFETCH(QString, device);
        QFETCH(QString, lang);
        QFETCH(QString, line);
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), lang);
        QProcess process;
        prepare(process, {"batch", device}, env);
        process.start();
        const Run run = finishSoon(process);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(QString::fromUtf8(run.err), line + QLatin1Char('\n'));
        QCOMPARE(requests().size(), 0);
    }

    // A line over 64 KiB is a failed line naming it; the lines after it are still fetched, and
    // the exit status is 1. Its bytes are passed over as they come, whatever its length.
    void longLineFailsAlone_data()
    {
        QTest::addColumn<QByteArray>("batch");
        QTest::addColumn<QStringList>("failed");  // the failed lines, in order
        QTest::addColumn<QStringList>("saved");   // the saved lines, in any order
        QTest::addColumn<QString>("summary");
        const QString moon = savedLine(QStringLiteral("月亮代表我的心__邓丽君.MP3"), "kw001");
        const QString star = savedLine(QStringLiteral("星晴__周杰伦.MP3"), "xm001");
        const QByteArray moonLine = QStringLiteral("kw\t月亮代表我的心\n").toUtf8();
        const QByteArray starLine = QStringLiteral("xm\t星晴\n").toUtf8();
        QTest::newRow("between two lines")
            << moonLine + QByteArray(70'000, 'x') + "\n" + starLine
            << QStringList{QStringLiteral("failed     line 2 is longer than 65536 bytes")} << QStringList{moon, star}
            << QStringLiteral("2 saved, 0 replaced, 0 skipped, 1 failed");
        QTest::newRow("the last line, without its end")
            << moonLine + QByteArray(70'000, 'x')
            << QStringList{QStringLiteral("failed     line 2 is longer than "
                                          "65536 bytes")}
            << QStringList{moon} << QStringLiteral("1 saved, 0 replaced, 0 skipped, 1 failed");
        QTest::newRow("four megabytes first, CR LF")
            << QByteArray(4 * 1024 * 1024, 'y') + "\r\n" + starLine
            << QStringList{QStringLiteral("failed     line 1 is longer than 65536 bytes")} << QStringList{star}
            << QStringLiteral("1 saved, 0 replaced, 0 skipped, 1 failed");
        // A comment of 65536 bytes is still a line (skipped); one byte more is not.
        QTest::newRow("at the bound, then one past it")
            << "#" + QByteArray(65'535, 'c') + "\n#" + QByteArray(65'536, 'c') + "\n" + moonLine + "\n"
                + QByteArray(65'537, 'z') + "\n"
            << QStringList{QStringLiteral("failed     line 2 is longer than 65536 bytes"),
                           QStringLiteral("failed     line 5 is longer than 65536 bytes")}
            << QStringList{moon} << QStringLiteral("1 saved, 0 replaced, 0 skipped, 2 failed");
    }

    void longLineFailsAlone()
    {
        QFETCH(QByteArray, batch);
        QFETCH(QStringList, failed);
        QFETCH(QStringList, saved);
        QFETCH(QString, summary);
        const Run run = songdl({"batch", "-", "-j", "1", "--no-tags"}, batch);
        QCOMPARE(run.exitCode, 1);
        // Standard error: the failures in the list's order, then the summary.
        QStringList err = lines(run.err);
        QCOMPARE(err.size(), failed.size() + 1);
        QCOMPARE(untimedLine(err.takeLast()), summary);
        QCOMPARE(err, failed);
        // Standard output: every track's line (a failure is said as its line is read, the
        // tracks as they end), then the summary.
        QStringList out = lines(run.out);
        QCOMPARE(untimedLine(out.takeLast()), summary);
        QStringList expected = failed + saved;
        out.sort();
        expected.sort();
        QCOMPARE(out, expected);
        QCOMPARE(filesHere().size(), saved.size());
        // Nothing was asked for a long line: one search for each line fetched.
        qsizetype searches = 0;
        for (const QJsonObject& request : requests())
            searches += request.value("target").toString().startsWith(QLatin1String("/music/api.php?search="));
        QCOMPARE(searches, saved.size());
    }

    // An endless line (/dev/zero has no line feed) is said as soon as it passes the bound and
    // is read on without being kept: the memory stays where it is, and a stop ends the run.
    void endlessLineStaysBounded()
    {
        QProcess zeros;
        QProcess process;
        zeros.setStandardOutputProcess(&process);
        zeros.start(QStringLiteral("cat"), {QStringLiteral("/dev/zero")});
        prepare(process, {"batch", "-", "--json"}, environment(standin_.serviceHost, kToken));
        process.start();
        QTRY_VERIFY_WITH_TIMEOUT(process.bytesAvailable() > 0, 20'000);
        // The line goes on coming, and songdl's memory stays where it is meanwhile.
        const QString grown = memoryGrowth(process.processId());
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's quarantine keeps freed pieces of the line for a while.
        QVERIFY2(grown.isEmpty(), qPrintable(grown));
#endif
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finishSoon(process);
        zeros.kill();
        zeros.waitForFinished();
        QCOMPARE(run.exitCode, 130);
        const QList<QJsonObject> objects = jsonLines(run.out);
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects.at(0).value("reason").toString(), QStringLiteral("line 1 is longer than 65536 bytes"));
        QCOMPARE(untimed(objects.at(1)), summary(0, 0, 1, 0, true));
        QCOMPARE(requests().size(), 0);
    }

    // --json: the long line is a failed event with its line and cause.
    void longLineInJson()
    {
        const Run run = songdl({"batch", "-", "--json", "--no-tags", "-j", "1"},
                               QByteArray(100'000, 'x') + "\n" + QStringLiteral("kw\t月亮代表我的心\n").toUtf8());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QByteArray());
        const QList<QJsonObject> objects = jsonLines(run.out);
        QCOMPARE(objects.size(), 3);
        QCOMPARE(objects.at(0),
                 QJsonObject({{"event", "failed"},
                              {"line", 1},
                              {"cause", "line-too-long"},
                              {"reason", "line 1 is longer than 65536 bytes"}}));
        QCOMPARE(objects.at(1).value("event").toString(), QStringLiteral("saved"));
        QCOMPARE(untimed(objects.at(2)), summary(1, 0, 1, 0, false, catalogueMedia("kw001").size()));
    }

    // A settings file that is no regular file, larger than 1 MiB, unreadable or UTF-16 stops
    // songdl at once, as a bad value in it does: one line naming it and why, exit status 2,
    // nothing asked. A FIFO does not hold it, /dev/zero is not read.
    void unusableSettingsFile_data()
    {
        QTest::addColumn<Settings>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("FIFO") << Settings::Fifo << QStringLiteral("is a pipe, not a regular file");
        QTest::newRow("/dev/zero") << Settings::Device << QStringLiteral("is a device, not a regular file");
        QTest::newRow("folder") << Settings::Folder << QStringLiteral("is a folder, not a file");
        QTest::newRow("over 1 MiB") << Settings::OverTheBound
                                    << QStringLiteral("is larger than 1 MiB (1048577 bytes); settings take a few "
                                                      "lines");
        QTest::newRow("link loop") << Settings::LinkLoop
                                   << QStringLiteral("cannot be read: Too many levels of symbolic links");
        QTest::newRow("UTF-16") << Settings::Utf16 << QStringLiteral("is UTF-16 text; save it as UTF-8");
        QTest::newRow("NUL bytes") << Settings::NulBytes << QStringLiteral("holds NUL bytes; save it as UTF-8 text");
        QTest::newRow("no permission") << Settings::NoPermission << QStringLiteral("cannot be read: Permission denied");
    }

    void unusableSettingsFile()
    {
        QFETCH(Settings, kind);
        QFETCH(QString, why);
        QVERIFY(makeSettings(kind));
        // The system's administrator reads every file: the run drops that power.
        const QString script = ::geteuid() == 0
            ? QStringLiteral("exec setpriv --bounding-set=-dac_override,-dac_read_search \"$SONGDL\" search 晴天")
            : QStringLiteral("exec \"$SONGDL\" search 晴天");
        const Run run = shell(script);
        removeSettings();
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("songdl: the settings file %1 %2\n").arg(settingsPath(), why));
        QCOMPARE(requests().size(), 0);
    }

    // A settings file of exactly 1 MiB is read, its [songdl] section used.
    void settingsFileAtTheBound()
    {
        const QByteArray head = "[songdl]\nformat=320mp3\noutput=from-settings\n";
        const QByteArray file = head + QByteArray(1024 * 1024 - head.size() - 1, '#') + "\n";
        QCOMPARE(file.size(), 1024 * 1024);
        const Run run = withSettingsFile(file, {"get", "月亮之上", "-l", "kw", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(contentsOf(QStringLiteral("from-settings/月亮之上__玲花曾毅.MP3")), catalogueMedia("kw006", "320MP3"));
    }
};

QTEST_GUILESS_MAIN(SongdlInputsTest)
#include "test_songdl_inputs.moc"
