// SPDX-License-Identifier: MIT
// How the real songdl asks again: a media body broken mid-way goes on only from a strong
// validator, each reconnect is said as a retry, and a Retry-After is a floor that a wait
// never undercuts, or a failure naming the answer that asked it when it is too long.
#include "songdl_fixture.h"
#include "window_driver.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

using namespace songdl_test;

namespace {

const QString kTrack = QStringLiteral("故障__替身.MP3");

// How a body cut short of its declared length is named: Qt reports the close as an error or
// as an end, whose body is then short.
QStringList brokenCauses()
{
    return {QStringLiteral("connection-closed"), QStringLiteral("not-whole")};
}

QList<QJsonObject> withEvent(const QList<QJsonObject>& objects, const QString& event)
{
    QList<QJsonObject> found;
    for (const QJsonObject& object : objects) {
        if (object.value(QLatin1String("event")).toString() == event)
            found.append(object);
    }
    return found;
}

}  // namespace

class SongdlTransferTest : public SongdlFixture {
    Q_OBJECT

    // The requests for one target (or, with port "raw", every one on the raw port), in order.
    QList<QJsonObject> requestsFor(const QString& target, const QString& port = {}) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& request : requests()) {
            if (port.isEmpty() ? request.value("target").toString() == target : request.value("port") == port)
                found.append(request);
        }
        return found;
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // Every status from 400 to 599, at the details step and at the media step, is told as
    // the service's or the media host's answer with that status, in English and in Chinese,
    // and never in the network library's words.
    void everyStatusInTheAnswerersWords_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("said");  // %1 the status
        QTest::newRow("details") << QStringLiteral("details") << QStringLiteral("C.UTF-8")
                                 << QStringLiteral("the service answered %1");
        QTest::newRow("details zh") << QStringLiteral("details") << QStringLiteral("zh_CN.UTF-8")
                                    << QStringLiteral("服务应答 %1");
        QTest::newRow("media") << QStringLiteral("media") << QStringLiteral("C.UTF-8")
                               << QStringLiteral("the media host 127.0.0.1:%2 answered %1");
        QTest::newRow("media zh") << QStringLiteral("media") << QStringLiteral("zh_CN.UTF-8")
                                  << QStringLiteral("媒体主机 127.0.0.1:%2 应答 %1");
    }

    void everyStatusInTheAnswerersWords()
    {
        QFETCH(QString, stage);
        QFETCH(QString, lang);
        QFETCH(QString, said);
        QByteArray input;
        for (int status = 400; status <= 599; ++status)
            input += QStringLiteral("fault:%1-status-%2\n").arg(stage).arg(status).toUtf8();
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), lang);
        const Run run = songdl({"batch", "-", "-j", "16", "--retries", "0"}, input, env);
        QCOMPARE(run.exitCode, 1);
        const QString out = QString::fromUtf8(run.out + run.err);
        for (const char* qtWords : {"Error transferring", "server replied", "Host ", "Connection refused",
                                    "Unknown error", "传输", "服务器已回复", "没有找到"})
            QVERIFY2(!out.contains(QString::fromUtf8(qtWords)), qPrintable(out));
        const QString mediaPort = standin_.mediaHost.section(QLatin1Char(':'), 1);
        for (int status = 400; status <= 599; ++status) {
            // The query, then its song in brackets: " (" in English, "（" in Chinese.
            const QString line =
                lines(run.out)
                    .filter(QRegularExpression(QStringLiteral("fault:%1-status-%2\\D").arg(stage).arg(status)))
                    .value(0);
            QVERIFY2(line.contains(QString(said).replace(QLatin1String("%2"), mediaPort).arg(status)),
                     qPrintable(line));
        }
        QCOMPARE(filesHere(), QStringList());
    }

    // The failures below HTTP are told in songdl's words too, never the network library's.
    void transportFailuresInOwnWords_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("English") << QStringLiteral("C.UTF-8");
        QTest::newRow("Chinese") << QStringLiteral("zh_CN.UTF-8");
    }

    void transportFailuresInOwnWords()
    {
        QFETCH(QString, lang);
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), lang);
        const Run run = songdl({"batch", "-", "-j", "8", "--retries", "0"},
                               "fault:details-cut\nfault:address-cut\nfault:media-cut\nfault:media-reset\n"
                               "fault:media-nolength-reset\nfault:details-redirect-raw\nfault:no-such-fault\n",
                               env);
        QCOMPARE(run.exitCode, 1);
        // A service that is not there at all: nothing listens on a port just closed.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        const Run refused = songdl({"search", "晴天"}, {}, [&] {
            QProcessEnvironment e = env;
            e.insert(QStringLiteral("SONG_DOWNLOADER_SERVICE_HOST"), nowhere);
            return e;
        }());
        QCOMPARE(refused.exitCode, 1);
        const QString out = QString::fromUtf8(run.out + run.err + refused.out + refused.err);
        for (const char* qtWords :
             {"Error transferring", "server replied", "Host ", "Connection refused", "Remote host closed",
              "Unknown error", "传输", "服务器已回复", "主机 ", "连接被拒绝", "远程主机关闭"})
            QVERIFY2(!out.contains(QString::fromUtf8(qtWords)), qPrintable(out));
        QCOMPARE(lines(run.out).filter(QRegularExpression(QStringLiteral("^(failed|失败) "))).size(), 7);
        QVERIFY2(out.contains(lang.startsWith(QLatin1String("zh"))
                                  ? QStringLiteral("%1 拒绝连接").arg(nowhere)
                                  : QStringLiteral("connection refused by %1").arg(nowhere)),
                 qPrintable(out));
    }

    // A body broken after half of it goes on from the bytes received only when a strong
    // validator ties the rest to them. A weak ETag, or a Last-Modified in the same second as
    // the answer's Date, may name a file that changed: the whole body is asked for again, and
    // the track is one version, never the first half of one and the rest of another.
    void weakValidatorsStartOver_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("rewritten");   // the second version is what is saved
        QTest::addColumn<QString>("ifRange");  // the If-Range of the second request; empty: no Range
        QTest::newRow("weak ETag") << QStringLiteral("media-resume-weak-etag-rewritten") << true << QString();
        QTest::newRow("Last-Modified in the second of the Date")
            << QStringLiteral("media-resume-same-second-rewritten") << true << QString();
        // A Last-Modified a second or more before the Date is strong: the rest is asked for.
        QTest::newRow("Last-Modified before the Date")
            << QStringLiteral("media-resume-lastmod") << false << QStringLiteral("Tue, 15 Nov 1994 12:45:26 GMT");
    }

    void weakValidatorsStartOver()
    {
        QFETCH(QString, fault);
        QFETCH(bool, rewritten);
        QFETCH(QString, ifRange);
        const Run run = songdl({"get", "fault:" + fault, "--no-tags", "--json"});
        QCOMPARE(run.exitCode, 0);
        const QByteArray first = faultMedia(fault);
        const QByteArray saved =
            rewritten ? QByteArray::fromStdString(rewrittenMediaBytes(first.toStdString())) : first;
        QCOMPARE(filesHere(), QStringList{kTrack});
        QCOMPARE(contentsOf(kTrack), saved);

        // Range and If-Range of each request; Qt may send a request again by itself when its
        // connection closes early, so the program's own requests are the distinct ones in turn.
        QStringList asked;
        int sent = 0;
        for (const QJsonObject& request : requestsFor({}, QStringLiteral("raw"))) {
            ++sent;
            const QString range = headerValue(request, QStringLiteral("Range")) + QLatin1Char('|')
                + headerValue(request, QStringLiteral("If-Range"));
            if (asked.isEmpty() || asked.last() != range)
                asked.append(range);
        }
        const qint64 half = first.size() / 2;
        QCOMPARE(asked,
                 ifRange.isEmpty()
                     ? QStringList{QStringLiteral("|")}
                     : QStringList({QStringLiteral("|"), QStringLiteral("bytes=%1-|%2").arg(half).arg(ifRange)}));
        QVERIFY2(sent >= 2 && sent <= 6, qPrintable(QString::number(sent)));

        // The reconnect is a retry like any other, naming where the body goes on from.
        const QList<QJsonObject> retries = withEvent(jsonLines(run.out), QStringLiteral("retrying"));
        QCOMPARE(retries.size(), 1);
        const QJsonObject retry = retries.first();
        QCOMPARE(retry.value("step").toString(), QStringLiteral("media"));
        // Qt reports a close short of the declared length as one or the other.
        QVERIFY2(brokenCauses().contains(retry.value("cause").toString()), qPrintable(retry.value("cause").toString()));
        QCOMPARE(retry.value("attempt").toInt(), 1);
        QCOMPARE(retry.value("of").toInt(), 4);
        QCOMPARE(retry.value("request").toInt(), 2);
        QCOMPARE(retry.value("requests").toInt(), 4);
        QCOMPARE(retry.value("from_byte").toInteger(), ifRange.isEmpty() ? 0 : half);
        QCOMPARE(retry.value("wait_ms").toInt(), 250);
        const QJsonObject done = withEvent(jsonLines(run.out), QStringLiteral("saved")).value(0);
        QCOMPARE(done.value("bytes").toInteger(), saved.size());
    }

    // Each reconnect after a broken body is a retrying line on standard error, as every other
    // retry is: which request of the attempt, from which byte, after how long.
    void reconnectsAreRetryLines_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("tails");  // each retrying line after its reason
        QTest::addColumn<int>("exitCode");
        const qint64 half = faultMedia(QStringLiteral("media-resume-honoured")).size() / 2;
        // The pauses before the requests of an attempt: a quarter, a half and a whole second.
        const auto in = [](double seconds) { return QString::number(seconds, 'f', 1); };
        QTest::newRow("resumed once")
            << QStringLiteral("media-resume-honoured")
            << QStringList{QStringLiteral("request 2 of 4 from byte %1 in %2 s").arg(half).arg(in(0.25))} << 0;
        // Without a validator the whole body is asked for each time, until the attempt's requests are spent.
        QTest::newRow("cut every time") << QStringLiteral("media-cut")
                                        << QStringList{"request 2 of 4 from byte 0 in " + in(0.25) + " s",
                                                       "request 3 of 4 from byte 0 in " + in(0.5) + " s",
                                                       "request 4 of 4 from byte 0 in " + in(1.0) + " s"}
                                        << 1;
    }

    void reconnectsAreRetryLines()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, tails);
        QFETCH(int, exitCode);
        const Run run = songdl({"get", "fault:" + fault, "--no-tags", "--retries", "0"});
        QCOMPARE(run.exitCode, exitCode);
        const QStringList retrying = lines(run.err).filter(QRegularExpression(QStringLiteral("^retrying ")));
        QCOMPARE(retrying.size(), tails.size());
        const QRegularExpression line(QStringLiteral(
            R"(^retrying   QQ fault:\S+ #0 \(media\): (127\.0\.0\.1:\d+ closed the connection before the answer was whole|the media host did not send the whole file); (.*)$)"));
        for (int i = 0; i < tails.size(); ++i) {
            const QRegularExpressionMatch match = line.match(retrying.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(retrying.at(i)));
            QCOMPARE(match.captured(2), tails.at(i));
        }
        QVERIFY(requestsFor({}, QStringLiteral("raw")).size() >= tails.size() + 1);
        QCOMPARE(filesHere(), exitCode == 0 ? QStringList{kTrack} : QStringList());
    }

    // A Retry-After past what is waited fails the step at once with the cause wait-too-long,
    // the status of the answer that asked it and, when the service said why, its words;
    // whether the body is JSON or a page, and however many digits the wait has. A media
    // host's wait is named as the media host's.
    void waitTooLong_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("words");  // service_message; empty: none
        const QString details = QStringLiteral("/music/api.php?get_song=qq");
        const QString media = QStringLiteral("/media/fault/%1/128MP3");
        const QString service = QStringLiteral("the service asked to wait %1 s before trying again");
        QTest::newRow("a page") << QStringLiteral("details-503-wait-600") << details << 503 << service.arg(600)
                                << QString();
        QTest::newRow("the service's JSON") << QStringLiteral("details-503-json-wait-600") << details << 503
                                            << service.arg(600) << QStringLiteral("down for maintenance");
        QTest::newRow("past 64 bits") << QStringLiteral("details-503-wait-overflow") << details << 503
                                      << service.arg(QStringLiteral("99999999999999999999")) << QString();
        const QString host = QStringLiteral("the media host %1 asked to wait %2 s before trying again");
        QTest::newRow("the media host's")
            << QStringLiteral("media-429-wait-600") << media.arg(QStringLiteral("media-429-wait-600")) << 429
            << host.arg(standin_.mediaHost, QStringLiteral("600")) << QString();
        QTest::newRow("the media host's, 2^64+1")
            << QStringLiteral("media-503-wait-overflow") << media.arg(QStringLiteral("media-503-wait-overflow")) << 503
            << host.arg(standin_.mediaHost, QStringLiteral("18446744073709551617")) << QString();
    }

    void waitTooLong()
    {
        QFETCH(QString, fault);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QString, words);
        QElapsedTimer clock;
        clock.start();
        const Run run = songdl({"get", "fault:" + fault, "--no-tags", "--json"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(clock.elapsed() < 20'000);  // nothing near the wait was sat out
        const QList<QJsonObject> out = jsonLines(run.out);
        QVERIFY(withEvent(out, QStringLiteral("retrying")).isEmpty());
        const QList<QJsonObject> failed = withEvent(out, QStringLiteral("failed"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().value("cause").toString(), QStringLiteral("wait-too-long"));
        QCOMPARE(failed.first().value("reason").toString(), reason);
        QCOMPARE(failed.first().value("status").toInt(), status);
        QCOMPARE(failed.first().contains(QLatin1String("service_message")), !words.isEmpty());
        QCOMPARE(failed.first().value("service_message").toString(), words);
        // Asked once: the wait was not taken, nor a shorter one put in its place.
        QCOMPARE(requestsFor(target).size(), 1);
        QCOMPARE(filesHere(), QStringList());
    }

    // The same in songdl's line: the wait as sent, and the media host that asked it.
    void waitTooLongLine()
    {
        const Run run = songdl({"get", "fault:media-503-wait-overflow", "--no-tags", "-q"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err),
                 "failed     QQ fault:media-503-wait-overflow #0 (故障 by 替身, 128MP3): the media host "
                     + standin_.mediaHost + " asked to wait 18446744073709551617 s before trying again\n");
    }

    // A retry never comes sooner than the Retry-After asked, as the server sees the requests
    // arrive: a timer allowed to fire early would be refused again by a rate-limited host.
    void waitIsNeverShorterThanAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("target");
        QTest::newRow("search") << QStringList{"search", "fault:search-429-twice"}
                                << QStringLiteral("/music/api.php?search=qq");
        QTest::newRow("details") << QStringList{"get", "fault:details-429-twice", "--no-tags", "--json"}
                                 << QStringLiteral("/music/api.php?get_song=qq");
        QTest::newRow("media") << QStringList{"get", "fault:media-429-twice", "--no-tags", "--json"}
                               << QStringLiteral("/media/fault/media-429-twice/128MP3");
    }

    void waitIsNeverShorterThanAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, target);
        const Run run = songdl(arguments);
        QCOMPARE(run.exitCode, 0);
        if (arguments.contains(QLatin1String("--json"))) {
            const QList<QJsonObject> retries = withEvent(jsonLines(run.out), QStringLiteral("retrying"));
            QCOMPARE(retries.size(), 2);
            for (const QJsonObject& retry : retries)
                QVERIFY2(retry.value("wait_ms").toInt() >= 1'000,
                         qPrintable(QString::number(retry.value("wait_ms").toInt())));
        }
        const QList<QJsonObject> asked = requestsFor(target);
        QCOMPARE(asked.size(), 3);
        for (int i = 1; i < asked.size(); ++i) {
            const qint64 gap = asked.at(i).value("ms").toInteger() - asked.at(i - 1).value("ms").toInteger();
            QVERIFY2(gap >= 1'000,
                     qPrintable(QStringLiteral("request %1 came %2 ms after the one before").arg(i).arg(gap)));
        }
    }

    // Retry-After is a floor under the back-off, not its replacement: a back-off longer than
    // the second asked is waited in full.
    void retryAfterIsAFloor()
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("SONGDL_TEST_RETRY_FIRST_WAIT_MS"), QStringLiteral("3000"));
        const Run run = songdl({"get", "fault:address-429-twice", "--no-tags", "--json", "--retries", "1"}, {}, env);
        QCOMPARE(run.exitCode, 1);
        const QList<QJsonObject> retries = withEvent(jsonLines(run.out), QStringLiteral("retrying"));
        QCOMPARE(retries.size(), 1);
        const int waited = retries.first().value("wait_ms").toInt();
        // 3 s within a quarter either way, never the 1 s the answer asked.
        QVERIFY2(waited >= 2'250 && waited <= 3'750, qPrintable(QString::number(waited)));
        const QList<QJsonObject> asked =
            requestsFor(QStringLiteral("/music/api.php?url=fault.address-429-twice&fmt=128MP3"));
        QCOMPARE(asked.size(), 2);
        const qint64 gap = asked.at(1).value("ms").toInteger() - asked.at(0).value("ms").toInteger();
        QVERIFY2(gap >= waited, qPrintable(QString::number(gap)));
        const QJsonObject failed = withEvent(jsonLines(run.out), QStringLiteral("failed")).value(0);
        QCOMPARE(failed.value("reason").toString(),
                 QStringLiteral("the service answered 429 Too Many Requests after 2 attempts"));
    }
};

QTEST_GUILESS_MAIN(SongdlTransferTest)
#include "test_songdl_transfer.moc"
