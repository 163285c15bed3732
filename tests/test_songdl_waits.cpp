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
const QString kSlowAddress = QStringLiteral("fault:address-429-wait-4-twice");  // its media address after 8 s
const QString kSlowAddressMid = QStringLiteral("fault.address-429-wait-4-twice");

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

    // A quick line after one whose media address waits out two 4 s Retry-After answers is
    // saved while the first still waits: its file is whole on disk before the first's third
    // address request, and its line comes first.
    void quickTrackPassesAWait_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QStringList>("saved");  // the saved lines or events, in their order
        QTest::newRow("json") << QStringList{
            "--json"} << QStringList{QStringLiteral("saved sized a__替身.MP3"), QStringLiteral("saved 故障__替身.MP3")};
        QTest::newRow("plain") << QStringList{}
                               << QStringList{QStringLiteral("saved      sized a__替身.MP3  (65536 bytes)"),
                                              QStringLiteral("saved      故障__替身.MP3  (%1 bytes)")
                                                  .arg(midMedia(kSlowAddressMid).size())};
    }

    void quickTrackPassesAWait()
    {
        QFETCH(QStringList, mode);
        QFETCH(QStringList, saved);
        QProcess process;
        prepare(process, QStringList{"batch", "-", "-j", "2", "--no-tags"} + mode,
                environment(standin_.serviceHost, kToken));
        process.start();
        process.write((kSlowAddress + QStringLiteral("\nsized:65536:a\n")).toUtf8());
        process.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("sized a__替身.MP3")), 20'000);
        QVERIFY(asked(kSlowAddressMid, QLatin1String("api.php?url=")) < 3);
        QCOMPARE(contentsOf(QStringLiteral("sized a__替身.MP3")), sizedMedia(65536));
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(asked(kSlowAddressMid, QLatin1String("api.php?url=")), 3);
        if (mode.isEmpty()) {
            QCOMPARE(lines(run.out).filter(QRegularExpression(QStringLiteral("^saved "))), saved);
        } else {
            QCOMPARE(events(jsonLines(run.out)).filter(QRegularExpression(QStringLiteral("^saved "))), saved);
        }
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")), midMedia(kSlowAddressMid));
    }

    // A quick line after one whose song details wait out two 4 s Retry-After answers: its name
    // hangs on the first's, yet its media is fetched meanwhile, into an unnamed file; it is named
    // as soon as the first's name is known, before the first's media is asked for.
    void quickTrackFetchedWhileItsNameWaits()
    {
        QProcess process;
        prepare(process, {"batch", "-", "-j", "2", "--no-tags", "--json"}, environment(standin_.serviceHost, kToken));
        process.start();
        process.write((kSlow + QStringLiteral("\nsized:65536:a\n")).toUtf8());
        process.closeWriteChannel();
        // The quick line's media: the slow one has no details yet.
        QTRY_VERIFY_WITH_TIMEOUT(!mediaTargets().isEmpty(), 20'000);
        QVERIFY(slowDetailsAsked() < 3);
        // Whole, but not named while the first line may still take its name.
        QTest::qWait(1'000);
        QVERIFY(slowDetailsAsked() < 3);
        QVERIFY(!QFileInfo::exists(QStringLiteral("sized a__替身.MP3")));
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(slowDetailsAsked(), 3);
        QCOMPARE(events(jsonLines(run.out)).filter(QRegularExpression(QStringLiteral("^saved "))),
                 (QStringList{QStringLiteral("saved sized a__替身.MP3"), QStringLiteral("saved 故障__替身.MP3")}));
        QCOMPARE(mediaTargets().size(), 2);  // each fetched once
        QCOMPARE(contentsOf(QStringLiteral("sized a__替身.MP3")), sizedMedia(65536));
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")), midMedia(kSlowMid));
        QCOMPARE(filesHere(), (QStringList{QStringLiteral("sized a__替身.MP3"), QStringLiteral("故障__替身.MP3")}));
    }

    // A line whose search waits out two Retry-After answers holds no later line's transfer
    // either. (The song that search finds has no details: the line fails, and the later line
    // is saved once that is known.)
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
        // The quick line's media: the slow one has no details yet.
        QTRY_VERIFY_WITH_TIMEOUT(!mediaTargets().isEmpty(), 20'000);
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

    // Stopped while the quick line's whole body waits for the slow line's name: nothing of it
    // stands under its name or beside it, and both lines are stopped, in input order; the same
    // command then saves both.
    void stopWhileFetchedAhead()
    {
        QProcess process;
        prepare(process, {"batch", "-", "-j", "2", "--no-tags", "--json"}, environment(standin_.serviceHost, kToken));
        process.start();
        process.write((kSlow + QStringLiteral("\nsized:4096:a\n")).toUtf8());
        process.closeWriteChannel();
        // The quick line's media: the slow one has no details yet.
        QTRY_VERIFY_WITH_TIMEOUT(!mediaTargets().isEmpty(), 20'000);
        QTest::qWait(300);
        QVERIFY(slowDetailsAsked() < 3);
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 130);
        QList<QJsonObject> out = jsonLines(run.out);
        out.removeIf([](const QJsonObject& event) { return event.value("event") == QLatin1String("retrying"); });
        QCOMPARE(events(out), (QStringList{"stopped ", "stopped "}));
        QCOMPARE(filesHere(), QStringList{});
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
        QTest::newRow("to be named") << (kSlow + QStringLiteral("\nsized:4096:a\n")).toUtf8()
                                     << QStringList{QStringLiteral("waiting for ") + kSlow
                                                    + QStringLiteral(" to be named")}
                                     << kSlowMid;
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

    // Requests whose target holds both texts (a song id and a path piece).
    int asked(const QString& mid, QLatin1String piece) const
    {
        int count = 0;
        for (const QJsonObject& request : requests()) {
            const QString target = request.value("target").toString();
            count += target.contains(mid) && target.contains(piece) ? 1 : 0;
        }
        return count;
    }
};

QTEST_GUILESS_MAIN(SongdlWaitsTest)
#include "test_songdl_waits.moc"
