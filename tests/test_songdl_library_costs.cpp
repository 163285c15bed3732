// SPDX-License-Identifier: MIT
// What searching several libraries costs the real songdl against the stand-in: a track goes
// on as soon as the first library in order that has its song has answered, whatever a later
// library does; and large search answers in every library cost about what they cost in one.

#include "songdl_fixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

using namespace songdl_test;

namespace {

// A search answer of 13.5 MiB in every library, its first song the sized one of this tag.
QString heavyLine(const char* tag)
{
    return QStringLiteral("heavy:%1:%2\n").arg(14'155'776).arg(QLatin1String(tag));
}

struct Measured {
    int exitCode = -1;
    long peakKilobytes = 0;  // the most resident memory the process ever had
    QByteArray out;
};

}  // namespace

class SongdlLibraryCostsTest : public SongdlFixture {
    Q_OBJECT

    // songdl run to its end with its input from a file, its peak memory as the kernel counts
    // it for the parent that waits for it (wait4). Killed after a minute.
    Measured measured(const QStringList& arguments, const QString& inputFile)
    {
        std::vector<std::string> strings{SONGDL_BIN_DIR "/songdl"};
        for (const QString& argument : arguments)
            strings.push_back(argument.toStdString());
        const size_t argumentCount = strings.size();
        for (const QString& variable : environment(standin_.serviceHost, kToken).toStringList())
            strings.push_back(variable.toStdString());
        // Made before the fork: the child only opens, duplicates and executes.
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (size_t i = 0; i < strings.size(); ++i)
            (i < argumentCount ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const QByteArray input = QFile::encodeName(inputFile);
        const QByteArray output = QFile::encodeName(QDir::current().filePath(QStringLiteral("out.txt")));
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in = ::open(input.constData(), O_RDONLY);
            const int out = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_WRONLY);
            if (in < 0 || out < 0 || null < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(null, 2) < 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        Measured run;
        if (pid < 0)
            return run;
        int status = 0;
        rusage usage{};
        QElapsedTimer clock;
        clock.start();
        while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (clock.elapsed() > 60'000)
                ::kill(pid, SIGKILL);
            QTest::qSleep(20);
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKilobytes = usage.ru_maxrss;
        run.out = contentsAt(output);
        return run;
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // 酷我 never answers its search (the stand-in holds it 20 s, where a real service may hold
    // it past the no-data limit). A track whose song the first library in order has, or a
    // later one that comes before 酷我, is saved at once, and 酷我's search is dropped.
    void laterLibraryNeverAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QString>("summary");
        const QString qing = QStringLiteral("saved      晴天supLivesup__周杰伦.MP3  (%1 bytes, from QQ)")
                                 .arg(catalogueMedia("qq001").size());
        const QString ai =
            QStringLiteral("saved      一生所爱（电影《大话西游》插曲）__卢冠廷.MP3  (%1 bytes, from QQ)")
                .arg(catalogueMedia("qq002").size());
        QTest::newRow("get, the first library has it")
            << QStringList{"get", "fault-in-kw:search-stall:晴天", "-l", "all"} << QByteArray() << QStringList{qing}
            << QStringLiteral("1 saved, 0 replaced, 0 skipped, 0 failed");
        QTest::newRow("get, the third has the format, 酷我 after it")
            << QStringList{"get", "fault-in-kw:search-stall:备选", "-l", "all", "--prefer", "qq,xm", "-f", "APE"}
            << QByteArray()
            << QStringList{QStringLiteral("saved      备选之歌 (Live)__轮换乐队.APE  (%1 bytes, from 虾米)")
                               .arg(catalogueMedia("xm007", "APE").size())}
            << QStringLiteral("1 saved, 0 replaced, 0 skipped, 0 failed");
        QTest::newRow("batch of four at once")
            << QStringList{"batch", "-", "-l", "all", "-j", "4"}
            << QByteArray("fault-in-kw:search-stall:晴天\nfault-in-kw:search-stall:爱\n"
                          "fault-in-kw:search-stall:周杰伦\nfault-in-kw:search-stall:爱\n")
            << QStringList{qing, ai,
                           QStringLiteral("duplicate  晴天supLivesup__周杰伦.MP3  (same file as "
                                          "fault-in-kw:search-stall:晴天)"),
                           QStringLiteral("duplicate  一生所爱（电影《大话西游》插曲）__卢冠廷.MP3  (same file as "
                                          "fault-in-kw:search-stall:爱)")}
            << QStringLiteral("2 saved, 0 replaced, 2 skipped, 0 failed");
    }

    void laterLibraryNeverAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, out);
        QFETCH(QString, summary);
        QElapsedTimer clock;
        clock.start();
        const Run run = songdl(arguments + QStringList{"--retries", "0", "--no-tags"}, input);
        const qint64 took = clock.elapsed();
        QCOMPARE(run.exitCode, 0);
        QStringList shown = lines(run.out);
        QCOMPARE(untimedLine(shown.takeLast()), summary);
        shown.sort();
        out.sort();
        QCOMPARE(shown, out);
        QCOMPARE(run.err, QByteArray());
        // Far from the 20 s the stalled search takes.
        QVERIFY2(took < 8'000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    }

    // Four tracks, 13.5 MiB of search answer in each library searched: in all six libraries
    // the run's peak memory stays within twice what it is in one, the same tracks saved.
    void largeAnswersInEveryLibrary_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("one at a time, two tracks")
            << QStringLiteral("1") << QString(heavyLine("a") + heavyLine("b")).toUtf8();
        QTest::newRow("four at a time, four tracks")
            << QStringLiteral("4")
            << QString(heavyLine("a") + heavyLine("b") + heavyLine("c") + heavyLine("d")).toUtf8();
    }

    void largeAnswersInEveryLibrary()
    {
        QFETCH(QString, jobs);
        QFETCH(QByteArray, input);
        QVERIFY(writeFile(QStringLiteral("lines.txt"), input));
        long peak[2] = {0, 0};
        const QStringList libraries{"qq", "all"};
        for (int i = 0; i < 2; ++i) {
            const QString folder = libraries[i];
            const Measured run = measured({"batch", "-", "-l", libraries[i], "-j", jobs, "-o", folder, "--no-tags"},
                                          QStringLiteral("lines.txt"));
            QCOMPARE(run.exitCode, 0);
            const int tracks = int(input.count('\n'));
            QCOMPARE(untimedLine(lines(run.out).value(tracks)),
                     QStringLiteral("%1 saved, 0 replaced, 0 skipped, 0 failed").arg(tracks));
            QCOMPARE(contentsAt((folder + QStringLiteral("/sized a__替身.MP3")).toUtf8()), sizedMedia(1000));
            peak[i] = run.peakKilobytes;
        }
        qInfo("peak memory of -j %s: one library %ld KiB, every library %ld KiB", qPrintable(jobs), peak[0], peak[1]);
        QVERIFY(peak[0] > 0);
        QVERIFY2(peak[1] <= 2 * peak[0], qPrintable(QStringLiteral("%1 KiB against %2 KiB").arg(peak[1]).arg(peak[0])));
    }
};

QTEST_GUILESS_MAIN(SongdlLibraryCostsTest)
#include "test_songdl_library_costs.moc"
