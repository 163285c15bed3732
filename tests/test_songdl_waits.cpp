// SPDX-License-Identifier: MIT
// The real songdl running several tracks while one of them waits: out a Retry-After, or for
// an earlier track of its name. The others go on, the input order still gives the names, and
// the live display says what the waiting one waits for.

#include "songdl_fixture.h"
#include "window_driver.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace songdl_test;

namespace {

const QString kSlow = QStringLiteral("fault:details-429-wait-4-twice");  // its details after 8 s
const QString kSlowMid = QStringLiteral("fault.details-429-wait-4-twice");

// The 128MP3 media the stand-in serves for a song id ("fault.<name>").
QByteArray midMedia(const QString& mid)
{
    return QByteArray::fromStdString(mediaBytes(mid.toStdString(), "128MP3"));
}

}  // namespace

class SongdlWaitsTest : public SongdlFixture {
    Q_OBJECT

private slots:
    // A stand-in of its own for each case: it counts the answers of a retry fault over its life.
    void init()
    {
        startFixture();
        enterCaseFolder();
    }
    void cleanup() { stopFixture(); }

    // A quick line after one that waits out two 4 s Retry-After answers is saved while the
    // first still waits: its file is whole on disk before the first's details are answered,
    // and its line comes first.
    void quickTrackPassesAWait_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QStringList>("saved");  // the saved lines or events, in their order
        QTest::newRow("json") << QStringList{
            "--json"} << QStringList{QStringLiteral("saved sized a__替身.MP3"), QStringLiteral("saved 故障__替身.MP3")};
        QTest::newRow("plain")
            << QStringList{}
            << QStringList{QStringLiteral("saved      sized a__替身.MP3  (65536 bytes)"),
                           QStringLiteral("saved      故障__替身.MP3  (%1 bytes)").arg(midMedia(kSlowMid).size())};
    }

    void quickTrackPassesAWait()
    {
        QFETCH(QStringList, mode);
        QFETCH(QStringList, saved);
        QProcess process;
        prepare(process, QStringList{"batch", "-", "-j", "2", "--no-tags"} + mode,
                environment(standin_.serviceHost, kToken));
        process.start();
        process.write((kSlow + QStringLiteral("\nsized:65536:a\n")).toUtf8());
        process.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("sized a__替身.MP3")), 20'000);
        // The slow line has not had its details yet: no third request, no media.
        QVERIFY(slowDetailsAsked() < 3);
        QVERIFY(!mediaTargets().join(' ').contains(kSlowMid));
        QCOMPARE(contentsOf(QStringLiteral("sized a__替身.MP3")), sizedMedia(65536));
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(slowDetailsAsked(), 3);
        if (mode.isEmpty()) {
            QCOMPARE(lines(run.out).filter(QRegularExpression(QStringLiteral("^saved "))), saved);
        } else {
            QCOMPARE(events(jsonLines(run.out)).filter(QRegularExpression(QStringLiteral("^saved "))), saved);
        }
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")), midMedia(kSlowMid));
    }

    // A line whose search waits out two Retry-After answers holds no later line up either: the
    // later file is on disk while the search still waits. (The song that search finds has no
    // details: the line fails, and the later line is reported once that is known.)
    void searchBackOffPassed()
    {
        QProcess process;
        prepare(process, {"batch", "-", "-j", "2", "--no-tags", "--json"}, environment(standin_.serviceHost, kToken));
        process.start();
        process.write("fault:search-429-twice\nsized:4096:a\n");
        process.closeWriteChannel();
        const auto searches = [this] {
            int asked = 0;
            for (const QJsonObject& request : requests())
                asked += request.value("body").toString().contains(QLatin1String("w=fault%3Asearch-429-twice")) ? 1 : 0;
            return asked;
        };
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("sized a__替身.MP3")), 20'000);
        QVERIFY(searches() < 3);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(searches(), 3);
        QList<QJsonObject> out = jsonLines(run.out);
        out.removeIf([](const QJsonObject& event) { return event.value("event") == QLatin1String("retrying"); });
        QCOMPARE(events(out), (QStringList{"failed ", "saved sized a__替身.MP3"}));
        QCOMPARE(out.at(0).value("query").toString(), QStringLiteral("fault:search-429-twice"));
        QCOMPARE(filesHere(), QStringList{QStringLiteral("sized a__替身.MP3")});
        QCOMPARE(contentsOf(QStringLiteral("sized a__替身.MP3")), sizedMedia(4096));
    }

    // Stopped while the quick line's file waits for the slow line's name: that file stays,
    // whole, and is reported saved; the slow line is stopped. Both end at the stop, in input
    // order.
    void stopWhileNamedAhead()
    {
        QProcess process;
        prepare(process, {"batch", "-", "-j", "2", "--no-tags", "--json"}, environment(standin_.serviceHost, kToken));
        process.start();
        process.write((kSlow + QStringLiteral("\nsized:4096:a\n")).toUtf8());
        process.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("sized a__替身.MP3")), 20'000);
        QVERIFY(slowDetailsAsked() < 3);
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 130);
        QList<QJsonObject> out = jsonLines(run.out);
        out.removeIf([](const QJsonObject& event) { return event.value("event") == QLatin1String("retrying"); });
        QCOMPARE(events(out), (QStringList{"stopped ", "saved sized a__替身.MP3"}));  // ended in input order
        QCOMPARE(filesHere(), QStringList{QStringLiteral("sized a__替身.MP3")});
        QCOMPARE(contentsOf(QStringLiteral("sized a__替身.MP3")), sizedMedia(4096));
    }

    // Two lines of one name, the later one quicker: it fetches while the earlier one waits,
    // yet the earlier line takes the name and the later one is its duplicate, its bytes gone.
    void earlierLineKeepsTheName()
    {
        const Run run = songdl({"batch", "-", "-j", "2", "--no-tags", "--json"},
                               (kSlow + QStringLiteral("\nfault:details-429-twice\n")).toUtf8());
        QCOMPARE(run.exitCode, 0);
        QList<QJsonObject> out = jsonLines(run.out);
        out.removeIf([](const QJsonObject& event) {
            return event.value("event") == QLatin1String("retrying")
                || event.value("event") == QLatin1String("progress");
        });
        QCOMPARE(events(out), (QStringList{"saved 故障__替身.MP3", "skipped 故障__替身.MP3"}));
        QCOMPARE(out.at(1).value("query").toString(), QStringLiteral("fault:details-429-twice"));
        QCOMPARE(out.at(1).value("of").toString(), kSlow);
        // The later line fetched its media before the earlier one was even named.
        const QStringList media = mediaTargets();
        QCOMPARE(media.size(), 2);
        QVERIFY2(media.at(0).contains(QLatin1String("fault/details-429-twice/")), qPrintable(media.join(' ')));
        QVERIFY2(media.at(1).contains(QLatin1String("fault/details-429-wait-4-twice/")), qPrintable(media.join(' ')));
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")), midMedia(kSlowMid));
        QCOMPARE(filesHere(), QStringList{QStringLiteral("故障__替身.MP3")});
    }

    // On a terminal, a waiting track's line says what it waits for instead of its bytes: the
    // seconds left before the next attempt, counting down, and why; or the earlier line that
    // has its name.
    void waitingLine_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("shown");  // each somewhere in what the terminal got
        QTest::addColumn<QString>("kept");       // the song whose bytes the file has
        QTest::newRow("retry after")
            << (kSlow + QStringLiteral("\n")).toUtf8()
            << QStringList{QStringLiteral("retrying in 4 s: the service answered 429 Too Many Requests"),
                           QStringLiteral("retrying in 3 s: the service answered 429 Too Many Requests"),
                           QStringLiteral("retrying in 1 s: the service answered 429 Too Many Requests")}
            << kSlowMid;
        QTest::newRow("same name") << QByteArray("fault:media-trickle\nfault:details-429-twice\n")
                                   << QStringList{QStringLiteral("waiting for fault:media-trickle, same name")}
                                   << QStringLiteral("fault.media-trickle");
    }

    void waitingLine()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, shown);
        QFETCH(QString, kept);
        QProcess terminal;
        onTerminal(terminal, {"batch", "-", "-j", "2", "--no-tags"}, QStringLiteral("xterm"), 120);
        terminal.write(input);
        terminal.closeWriteChannel();
        const Run live = finish(terminal);
        QCOMPARE(live.exitCode, 0);
        const QString out = QString::fromUtf8(live.out);
        for (const QString& text : shown)
            QVERIFY2(out.contains(text), qPrintable(text + QStringLiteral(" not in:\n") + out));
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")), midMedia(kept));
    }

private:
    int slowDetailsAsked() const
    {
        int asked = 0;
        for (const QJsonObject& request : requests()) {
            const QString target = request.value("target").toString();
            asked += target.contains(QLatin1String("get_song")) && request.value("body").toString().contains(kSlowMid)
                ? 1
                : 0;
        }
        return asked;
    }
};

QTEST_GUILESS_MAIN(SongdlWaitsTest)
#include "test_songdl_waits.moc"
