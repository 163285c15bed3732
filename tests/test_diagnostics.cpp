// SPDX-License-Identifier: MIT
// The log categories songdl.exchange and songdl.download: what a failed track leaves in the
// log, and what it never holds.
#include "finished_spy.h"
#include "log_capture.h"
#include "raw_server.h"
#include "core/track_job.h"
#include "track_policy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// At 256 characters, the token is long enough that finding any copy of it in the log cannot be
// chance. It is given to the service as its cookie token, repeated by the failing answers, and
// searched for at the end.
const QString kToken = QStringLiteral("7c").repeated(128);
// The url is relative, so the job has to resolve it against the service's address. Its query holds
// SERVICEKEY, which must not reach the log.
const std::string kDetails = R"({"song":"歌","singer":"人","url":{"128MP3":"get.php?m=mid7&sig=SERVICEKEY"}})";

std::string pathOf(const std::string& request)
{
    const std::string line = requestLine(request);
    const std::size_t start = line.find(' ') + 1;
    return line.substr(start, line.rfind(' ') - start);
}

}  // namespace

// Each data row runs one TrackJob against two local servers, with the log captured meanwhile. The
// outcome is compared first, then the failure line, then the exchange lines in order, and last the
// whole log is searched for values that must stay out of it.
class DiagnosticsTest : public QObject {
    Q_OBJECT

private slots:
    // failAt names the exchange that fails; the others answer well. The media address
    // carries a key in its query, and a failed service answer names the token in its reason phrase.
    void failedTrackSaysWhy_data()
    {
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("reason");  // %1: the media host
        QTest::addColumn<int>("exchanges");
        // The reason phrase names the token: it is hidden.
        QTest::newRow("details-404") << "details" << int(service::TrackStep::Details)
                                     << "the service answered 404 no (hidden)" << 1;
        // The status is 200 here, so the exchange is logged as a good one and only the reading of
        // the body fails. That body holds the token, and the reason must describe it without
        // quoting it.
        QTest::newRow("address-not-json")
            << "address" << int(service::TrackStep::Address) << "the service's answer is not JSON" << 2;
        QTest::newRow("media-404") << "media" << int(service::TrackStep::Media)
                                   << "the media host %1 answered 404 Status" << 3;
    }

    void failedTrackSaysWhy()
    {
        QFETCH(QString, failAt);
        QFETCH(int, step);
        QFETCH(QString, reason);
        QFETCH(int, exchanges);
        // In the first two rows this server is never reached. The count of exchanges proves that
        // the job stopped earlier.
        RawServer media([](const std::string&) { return RawServer::answer(404, "<html>gone</html>"); });
        const std::string mediaAddress = "http://" + media.origin() + "/track.mp3?key=MEDIAKEY";
        const std::string fail = failAt.toStdString();
        const std::string secret = kToken.toStdString();
        // The handler captures locals by reference; they are declared before the server, so they
        // outlive it.
        RawServer server([&](const std::string& request) {
            const std::string path = pathOf(request);
            if (path.rfind("/music/api.php?get_song=", 0) == 0) {
                // The reply is written out by hand to get the token into the reason phrase. Its
                // empty body is the 0 bytes expected in the exchange line.
                if (fail == "details")
                    return RawServer::Reply{"HTTP/1.1 404 no " + secret
                                            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
                return RawServer::answer(200, kDetails);
            }
            if (fail == "address")
                return RawServer::answer(200, "<html>" + secret + "</html>");
            return RawServer::answer(200, R"({"url":")" + mediaAddress + R"("})");
        });
        const QTemporaryDir folder;
        const service::Service svc =
            service::makeService({.service_host = QString::fromStdString(server.origin()), .cookie_token = kToken});

        QStringList lines;
        service::TrackOutcome outcome;
        {
            // The lines are taken while the capture still exists, and kept outside this block with
            // the outcome for the checks below.
            const LogCapture capture;
            service::TrackJob job(svc,
                                  {.policy = plainPolicy(folder.path()),
                                   .key = QStringLiteral("qq"),
                                   .songId = QStringLiteral("mid7"),
                                   .album = {}});
            const QList<QVariant> finished = runToFinished(job, &service::TrackJob::finished);
            QVERIFY(!finished.isEmpty());
            outcome = finished.first().value<service::TrackOutcome>();
            lines = capture.taken();
        }
        QCOMPARE(int(outcome.result), int(service::TrackResult::Failed));
        QCOMPARE(int(outcome.step), step);
        // QString::arg prints a warning when the text has no place marker, so only the media row
        // gets the host filled in.
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(QString::fromStdString(media.origin()));
        QCOMPARE(service::describe(outcome.failure), reason);

        // The failure, with its step and reason, under songdl.download.
        const QString failure =
            QStringLiteral("songdl.download: track qq/mid7 128MP3 failed at %1: %2").arg(failAt, reason);
        QVERIFY2(lines.contains(failure), qPrintable(lines.join(QLatin1Char('\n'))));
        // Each exchange: method, address without its query, status and body bytes.
        const QString service = QStringLiteral("http://%1/music/").arg(QString::fromStdString(server.origin()));
        // These are beginnings of lines, compared with startsWith, because what follows the byte
        // count is not fixed. Sizes are in bytes: the HTML answer has 13 of markup and 256 of
        // token, 269 in all.
        QStringList expected{QStringLiteral("POST %1api.php: status %2, %3 bytes, ")
                                 .arg(service)
                                 .arg(fail == "details" ? 404 : 200)
                                 .arg(fail == "details" ? 0 : kDetails.size())};
        if (exchanges > 1)
            expected.append(QStringLiteral("GET %1get.php: status 200, %2 bytes, ")
                                .arg(service)
                                .arg(fail == "address" ? 13 + secret.size() : 10 + mediaAddress.size()));
        if (exchanges > 2)
            expected.append(QStringLiteral("GET http://%1/track.mp3: status 404, 0 bytes, ")
                                .arg(QString::fromStdString(media.origin())));
        QStringList exchanged;
        // The prefix, with its colon and space, is 17 characters long.
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("songdl.exchange: ")))
                exchanged.append(line.mid(17));
        }
        // Comparing the sizes first keeps the indexes below in range, since a failed QCOMPARE
        // returns.
        QCOMPARE(exchanged.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(exchanged.at(i).startsWith(expected.at(i)), qPrintable(exchanged.at(i)));
        // Qt's own error text names the whole address and the reason phrase: shortened, and the token hidden.
        const QString error =
            QStringLiteral("error: Error transferring %1api.php - server replied: no (hidden)").arg(service);
        if (fail == "details")
            QVERIFY2(exchanged.first().endsWith(error), qPrintable(exchanged.first()));

        // The lines of every captured category are searched, not just the exchanges. MEDIAKEY is
        // at stake only in the media row, the one where its address is served.
        const QString all = lines.join(QLatin1Char('\n'));
        for (const QString& never : {kToken, QStringLiteral("Cookie"), QStringLiteral("encrypt_data"),
                                     QStringLiteral("mid="), QStringLiteral("get_song"), QStringLiteral("SERVICEKEY"),
                                     QStringLiteral("MEDIAKEY"), QStringLiteral("Mozilla")})
            QVERIFY2(!all.contains(never), qPrintable(never));
    }
};

QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "test_diagnostics.moc"
