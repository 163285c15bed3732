// SPDX-License-Identifier: MIT
// How songdl paces a run, through the real program: progress lines where no live display can
// be drawn, and --limit-rate, the media's rate shared by every running track.
#include "songdl_fixture.h"
#include "window_driver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace songdl_test;

namespace {

// The trickled track: eight pieces 0.4 s apart, so about 3 s of body.
const QString kSlowName = QStringLiteral("故障__替身.MP3");

QByteArray slowMedia()
{
    return QByteArray::fromStdString(mediaBytes("fault.media-trickle", "128MP3"));
}

// "progress   NAME  2 KiB / 5 KiB  40%  1 KiB/s": the lines of that shape, each checked
// to name the track and the whole size.
int progressLines(const QStringList& all, const QString& name, qint64 total)
{
    static const QRegularExpression shape(QStringLiteral(
        R"(^progress   (.+)  (\d+(?:\.\d)? (?:B|KiB|MiB)) / (\d+(?:\.\d)? (?:B|KiB|MiB))  (\d+)%  \d+(?:\.\d)? (?:B|KiB|MiB)/s$)"));
    int count = 0;
    for (const QString& line : all) {
        if (!line.startsWith(QStringLiteral("progress")))
            continue;
        const QRegularExpressionMatch match = shape.match(line);
        if (!match.hasMatch() || match.captured(1) != name || match.captured(4).toInt() > 100) {
            QTest::qFail(qPrintable(QStringLiteral("not a progress line: ") + line), __FILE__, __LINE__);
            return -1;
        }
        ++count;
        const qint64 kib = total / 1024;
        if (match.captured(3)
            != (total >= 1024 * 1024 ? QStringLiteral("%1 MiB").arg(double(total) / 1048576, 0, 'f', 1)
                    : kib > 0        ? QStringLiteral("%1 KiB").arg(kib)
                                     : QStringLiteral("%1 B").arg(total)))
            QTest::qFail(qPrintable(QStringLiteral("not the whole size: ") + line), __FILE__, __LINE__);
    }
    return count;
}

}  // namespace

class SongdlPaceTest : public SongdlFixture {
    Q_OBJECT

    // With a progress line due every second.
    QProcessEnvironment everySecond() const
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("SONGDL_TEST_PROGRESS_EVERY_MS"), QStringLiteral("1000"));
        return env;
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // Through a pipe the slow track says how far it is on stderr, about once a second here,
    // while stdout keeps its saved line and the summary alone; -q says nothing at all.
    void progressThroughPipe_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("plain") << false;
        QTest::newRow("-q") << true;
    }

    void progressThroughPipe()
    {
        QFETCH(bool, quiet);
        QStringList arguments{"batch", "-", "--no-tags"};
        if (quiet)
            arguments << "-q";
        const Run run = songdl(arguments, "fault:media-trickle\n", everySecond());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(contentsOf(kSlowName), slowMedia());
        if (quiet) {
            QCOMPARE(run.out, QByteArray());
            QCOMPARE(run.err, QByteArray());
            return;
        }
        const QStringList out = lines(run.out);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.first(), QStringLiteral("saved      %1  (%2 bytes)").arg(kSlowName).arg(slowMedia().size()));
        QCOMPARE(untimedLine(out.last()), QStringLiteral("1 saved, 0 replaced, 0 skipped, 0 failed"));
        const QStringList err = lines(run.err);
        const int count = progressLines(err, kSlowName, slowMedia().size());
        // About 3 s of body: a line each second, not more often.
        QVERIFY2(count >= 2 && count <= 4, qPrintable(QString::fromUtf8(run.err)));
        QCOMPARE(err.size(), count);
    }

    // With --json the progress goes to stdout as events among the others, at the same pace;
    // stderr stays empty.
    void progressEventsWithJson()
    {
        const Run run = songdl({"batch", "-", "--no-tags", "--json"}, "fault:media-trickle\n", everySecond());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(out.size(), lines(run.out).size());  // every line JSON
        QList<QJsonObject> progress;
        for (const QJsonObject& event : out) {
            if (event.value("event") == QLatin1String("progress"))
                progress.append(event);
        }
        QVERIFY2(progress.size() >= 2 && progress.size() <= 4, run.out.constData());
        QCOMPARE(out.size(), progress.size() + 2);
        QCOMPARE(out.at(out.size() - 2).value("event").toString(), QStringLiteral("saved"));
        qint64 before = 0;
        for (const QJsonObject& event : progress) {
            QCOMPARE(event.value("query").toString(), QStringLiteral("fault:media-trickle"));
            QCOMPARE(event.value("total").toInteger(), slowMedia().size());
            const qint64 bytes = event.value("bytes").toInteger();
            QVERIFY(bytes >= before && bytes <= slowMedia().size());
            QCOMPARE(event.value("percent").toInteger(), bytes * 100 / slowMedia().size());
            QVERIFY(event.value("bytes_per_second").isDouble());
            before = bytes;
        }
    }

    // On a terminal with TERM=dumb no live display is drawn: the same lines, no escape codes.
    void progressWithDumbTerminal()
    {
        QProcess terminal;
        QProcessEnvironment env = everySecond();
        env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
        startOnTerminal(terminal, {"batch", "-", "--no-tags"}, env);
        terminal.write("fault:media-trickle\n");
        terminal.closeWriteChannel();
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!run.out.contains('\x1b'));
        const QStringList shown = lines(QByteArray(run.out).replace("\r\n", "\n"));
        const int count = progressLines(shown, kSlowName, slowMedia().size());
        QVERIFY2(count >= 2 && count <= 4, run.out.constData());
        QCOMPARE(shown.size(), count + 2);
        QCOMPARE(shown.at(count), QStringLiteral("saved      %1  (%2 bytes)").arg(kSlowName).arg(slowMedia().size()));
    }

    // The whole run keeps to the rate: a track of some MiB takes size / rate seconds, also
    // when two tracks share it, and the default pace of 5 s gives the one line in between.
    void limitRate_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("batch");
        QTest::addColumn<qint64>("bytes");    // of each track
        QTest::addColumn<double>("seconds");  // expected in all
        QTest::addColumn<int>("lines");       // progress lines: those of the tracks that run past 5 s
        QTest::newRow("512K, one track of 3 MiB") << QByteArray() << QStringList{"--limit-rate", "512K"}
                                                  << QByteArray("sized:3145728:a\n") << qint64(3145728) << 6.0 << 1;
        QTest::newRow("limit_rate=1m, two tracks of 4 MiB at once")
            << QByteArray("[songdl]\nlimit_rate=1m\n") << QStringList{"-j", "2"}
            << QByteArray("sized:4194304:a\nsized:4194304:b\n") << qint64(4194304) << 8.0 << 2;
        QTest::newRow("-j 1, two tracks of 1.5 MiB one after the other")
            << QByteArray() << QStringList{"-j", "1", "--limit-rate", "512K"}
            << QByteArray("sized:1572864:a\nsized:1572864:b\n") << qint64(1572864) << 6.0 << 0;
        QTest::newRow("plain bytes, the command line over the settings")
            << QByteArray("[songdl]\nlimit_rate=1K\n") << QStringList{"--limit-rate", "1048576"}
            << QByteArray("sized:6291456:a\n") << qint64(6291456) << 6.0 << 1;
    }

    void limitRate()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, batch);
        QFETCH(qint64, bytes);
        QFETCH(double, seconds);
        QFETCH(int, lines);
        const QString folder = home_.filePath(QStringLiteral("config/song-downloader"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/settings.ini"), settings));
        QElapsedTimer clock;
        clock.start();
        const Run run = songdl(QStringList{"batch", "-", "--no-tags"} + arguments, batch);
        const double took = double(clock.elapsed()) / 1000;
        QFile::remove(folder + QStringLiteral("/settings.ini"));
        QVERIFY2(run.exitCode == 0, qPrintable(QString::number(run.exitCode) + QString::fromUtf8(run.err)));
        QVERIFY2(took >= seconds * 0.8 && took <= seconds * 1.2, qPrintable(QString::number(took)));
        const int tracks = int(batch.count('\n'));
        for (const char* tag : {"a", "b"}) {
            if (tag[0] - 'a' < tracks)
                QCOMPARE(contentsOf(QStringLiteral("sized %1__替身.MP3").arg(QLatin1String(tag))),
                         sizedMedia(int(bytes)));
        }
        // A track that runs past 5 s but not 10 s: one line, at the fifth second.
        const QStringList err = songdl_test::lines(run.err);
        QVERIFY2(err.size() == lines, run.err.constData());
        for (const QString& line : err)
            QVERIFY2(line.startsWith(QStringLiteral("progress   sized ")), qPrintable(line));
    }

    // A body held back by the rate still ends as it would: one without a length is confirmed
    // by a request past its end, one cut short is asked for the rest. About two seconds each.
    void pacedBodiesStayWhole_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::newRow("no length, then a close")
            << QStringLiteral("media-nolength-close") << QStringLiteral("12K") << qint64(12 * 1024);
        QTest::newRow("cut, then resumed")
            << QStringLiteral("media-resume-honoured") << QStringLiteral("20k") << qint64(20 * 1024);
    }

    void pacedBodiesStayWhole()
    {
        QFETCH(QString, fault);
        QFETCH(QString, rate);
        QFETCH(qint64, bytesPerSecond);
        const QByteArray media = QByteArray::fromStdString(mediaBytes("fault." + fault.toStdString(), "128MP3"));
        QElapsedTimer clock;
        clock.start();
        const Run run =
            songdl({"batch", "-", "--no-tags", "-q", "--limit-rate", rate}, ("fault:" + fault + "\n").toUtf8());
        const double took = double(clock.elapsed()) / 1000;
        QCOMPARE(run.exitCode, 0);
        // -q: no failed line (Qt may warn of the 416's abort, which is not songdl's line).
        QVERIFY2(!run.err.contains("failed"), run.err.constData());
        QCOMPARE(contentsOf(kSlowName), media);
        // The body and the request past its end; on a loaded machine the confirming 416 is at
        // times asked twice (its abort meets Qt's own end of the error answer), which costs a
        // request and nothing of the track.
        const qsizetype requests = mediaTargets().size();
        QVERIFY2(requests == 2 || requests == 3, qPrintable(QString::number(requests)));
        const double seconds = double(media.size()) / double(bytesPerSecond);
        QVERIFY2(took >= seconds * 0.8 && took <= seconds * 1.2 + 0.5, qPrintable(QString::number(took)));
    }

    // Ctrl-C while the rate holds a track back ends the run at once: the track is stopped and
    // leaves no file, though the limit would need half a minute more for it.
    void stopWhileHeldBack()
    {
        QProcess process;
        prepare(process, {"batch", "-", "--json", "--limit-rate", "256K"}, environment(standin_.serviceHost, kToken));
        process.start();
        process.write("sized:8388608:a\n");
        process.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(writesPartialTrack(process.processId()), 20'000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finish(process);
        QVERIFY2(clock.elapsed() < 3'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(run.exitCode, 130);
        QCOMPARE(namesHere(), QList<QByteArray>());
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out), QStringList{QStringLiteral("stopped ")});
        QCOMPARE(out.last().value("interrupted").toBool(), true);
        QCOMPARE(mediaTargets().size(), 1);
    }

    // A rate that cannot be read stops songdl with one line before any request.
    void badRate_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        const QString forms = QStringLiteral("bytes a second like 500K, 2M or 100000 (0: no limit)");
        for (const char* value : {"2X", "-1", "", "1.5.2", "M", "5 K", "2000G"})
            QTest::newRow(value) << QByteArray() << QStringList{"--limit-rate", value}
                                 << QStringLiteral("songdl: --limit-rate wants %1, not \"%2\". (see songdl --help)")
                                        .arg(forms, QLatin1String(value));
    }

    void badRate()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        const Run run = songdl(QStringList{"batch", "-"} + arguments, "sized:1024:a\n");
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(lines(run.err), QStringList{line});
        QCOMPARE(requests(), QList<QJsonObject>());
        QCOMPARE(namesHere(), QList<QByteArray>());
    }

    void badRateSetting()
    {
        const Run run = withSettingsFile("[songdl]\nlimit_rate=fast\n", {"batch", "-"});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(lines(run.err).size(), 1);
        QVERIFY2(run.err.contains("limit_rate") && run.err.contains("\"fast\""), run.err.constData());
        QCOMPARE(requests(), QList<QJsonObject>());
    }
};

QTEST_GUILESS_MAIN(SongdlPaceTest)
#include "test_songdl_pace.moc"
