// SPDX-License-Identifier: MIT
#include "finished_spy.h"
#include "raw_server.h"
#include "core/media_fetch.h"
#include "client/service_call.h"
#include "base/retry.h"
#include "core/track_file.h"
#include "core/track_job.h"
#include "rules/answers.h"
#include "track_policy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QMap>
#include <QTest>
#include <QTimer>

namespace {

const QString kToken = QString(256, QLatin1Char('a'));

service::Service serviceAt(const RawServer& server, int noDataLimitMs = service::kNoDataLimitMs)
{
    service::Service svc =
        service::makeService({.service_host = QString::fromStdString(server.origin()), .cookie_token = kToken});
    svc.noDataLimitMs = noDataLimitMs;
    return svc;
}

const std::string kJson = R"({"song_list":[]})";

// A search as the front ends run it: the answer its finished carried.
std::optional<QJsonDocument> search(const service::Service& svc, const QString& key, const QString& query)
{
    service::SearchJob job(svc, key, query);
    const QList<QVariant> finished = runToFinished(job, &service::SearchJob::finished);
    return finished.isEmpty() ? std::nullopt : finished.first().value<std::optional<QJsonDocument>>();
}

// The media at address fetched into a track file named name in folder, as a track's media is.
bool fetchTrack(const service::Service& svc, const QString& address, const QString& folder, const QString& name)
{
    service::TrackFile file;
    if (!file.open(folder))
        return false;
    service::MediaFetch fetch(service::asReceived(address), svc.noDataLimitMs, file);
    const QList<QVariant> finished = runToFinished(fetch, &service::MediaFetch::finished);
    return !finished.isEmpty() && !finished.first().value<service::Failure>().failed() && file.commit(name);
}

// A service and media host on one raw server whose answer to one step never ends: "search",
// "details", "address", "media" (nothing sent) or "media-bytes" (half the body, then nothing).
// Any other stall: every step answers well, the media with 1000 bytes.
RawServer::Responder stallingAt(const std::string& stall, const std::string* origin)
{
    return [stall, origin](const std::string& request) {
        const std::string line = requestLine(request);
        const auto stalled = [](const std::string& bytes) { return RawServer::Reply{bytes, true}; };
        std::string step = "media";
        if (line.find("?search=") != std::string::npos)
            step = "search";
        else if (line.find("?get_song=") != std::string::npos)
            step = "details";
        else if (line.find("get.php") != std::string::npos)
            step = "address";
        if (step == stall)
            return stalled("");
        if (step == "search")
            return RawServer::answer(200, kJson);
        if (step == "details")
            return RawServer::answer(200, R"({"url":{"128MP3":"get.php?x=1"},"song":"Song","singer":"Singer"})");
        if (step == "address")
            return RawServer::answer(200, R"({"url":"http://)" + *origin + R"(/track.mp3"})");
        if (stall == "media-bytes")
            return stalled("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'm'));
        return RawServer::answer(200, std::string(1000, 'm'));
    };
}

// Every file in folder, hidden ones too.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

class ServiceTest : public QObject {
    Q_OBJECT

private slots:
    void searchRequestBytes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QString() << QByteArray("w=&p=1&n=20");
        QTest::newRow("plain") << QStringLiteral("hello") << QByteArray("w=hello&p=1&n=20");
        QTest::newRow("form-syntax") << QStringLiteral("a+b&c=d%e f") << QByteArray("w=a%2Bb%26c%3Dd%25e%20f&p=1&n=20");
        QTest::newRow("chinese") << QStringLiteral("周杰伦") << QByteArray("w=%E5%91%A8%E6%9D%B0%E4%BC%A6&p=1&n=20");
        QTest::newRow("emoji") << QStringLiteral("🎵 x") << QByteArray("w=%F0%9F%8E%B5%20x&p=1&n=20");
    }

    void searchRequestBytes()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        RawServer server([](const std::string&) { return RawServer::answer(200, kJson); });
        const auto answer = search(serviceAt(server), QStringLiteral("kw"), query);
        QVERIFY(answer.has_value());

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(requestLine(requests[0]), std::string("POST /music/api.php?search=kw HTTP/1.1"));
        const std::vector<std::string> lines = headerLines(requests[0]);
        const std::string cookie = "Cookie: Tip_of_the_day=2; encrypt_data=" + kToken.toStdString()
            + "; SL_GWPT_Show_Hide_tmp=1; SL_wptGlobTipTmp=1";
        QCOMPARE(cookie.size(), 8u + 332u);
        const std::vector<std::string> firstFour(lines.begin(), lines.begin() + 4);
        const std::vector<std::string> expected{
            cookie, "Host: " + server.origin(),
            "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/70.0.3538.102 Safari/537.36",
            "X-Requested-With: XMLHttpRequest"};
        QCOMPARE(firstFour, expected);
        QCOMPARE(QByteArray::fromStdString(bodyOf(requests[0])), body);
    }

    void answersAreReadWhateverTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("200-json") << 200 << QByteArray(R"({"a":1})") << true;
        QTest::newRow("404-json") << 404 << QByteArray(R"({"a":1})") << true;
        QTest::newRow("500-json") << 500 << QByteArray(R"([1,2])") << true;
        QTest::newRow("200-html") << 200 << QByteArray("<html>busy</html>") << false;
        QTest::newRow("200-empty") << 200 << QByteArray() << false;
    }

    void answersAreReadWhateverTheStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        RawServer server([&](const std::string&) { return RawServer::answer(status, body.toStdString()); });
        QCOMPARE(search(serviceAt(server), QStringLiteral("qq"), QStringLiteral("x")).has_value(), parsed);
    }

    void noServerFails()
    {
        quint16 port = 0;
        {
            RawServer gone([](const std::string&) { return RawServer::answer(200, kJson); });
            port = gone.port();
        }
        const service::Service svc =
            service::makeService({.service_host = QStringLiteral("127.0.0.1:%1").arg(port), .cookie_token = kToken});
        QVERIFY(!search(svc, QStringLiteral("qq"), QStringLiteral("x")));
    }

    void transferCutShortFails()
    {
        RawServer server([](const std::string&) {
            return RawServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"song_list\":[]}", false};
        });
        QVERIFY(!search(serviceAt(server), QStringLiteral("qq"), QStringLiteral("x")));
    }

    void cookiesTheServiceSetsAreNotSentBack()
    {
        RawServer server(
            [](const std::string&) { return RawServer::answer(200, kJson, "Set-Cookie: session=abc; Path=/\r\n"); });
        const service::Service svc = serviceAt(server);
        QVERIFY(search(svc, QStringLiteral("qq"), QStringLiteral("x")));
        // The track's first step, the song details; its answer names no format.
        const QTemporaryDir folder;
        service::TrackJob track(svc,
                                {.policy = plainPolicy(folder.path()),
                                 .key = QStringLiteral("qq"),
                                 .songId = QStringLiteral("mid1"),
                                 .album = {}});
        const QList<QVariant> finished = runToFinished(track, &service::TrackJob::finished);
        QVERIFY(!finished.isEmpty());
        QCOMPARE(int(finished.first().value<service::TrackOutcome>().step), int(service::TrackStep::Pick));
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2u);
        QCOMPARE(requestLine(requests[1]), std::string("POST /music/api.php?get_song=qq HTTP/1.1"));
        QCOMPARE(bodyOf(requests[1]), std::string("mid=mid1"));
        int cookies = 0;
        for (const std::string& line : headerLines(requests[1])) {
            if (line.rfind("Cookie:", 0) == 0) {
                ++cookies;
                QVERIFY(line.find("session") == std::string::npos);
            }
        }
        QCOMPARE(cookies, 1);
    }

    void redirectsStayOnTheServiceHost()
    {
        RawServer elsewhere([](const std::string&) { return RawServer::answer(200, kJson); });
        RawServer server([&](const std::string& request) {
            if (requestLine(request).find("/moved") != std::string::npos)
                return RawServer::answer(
                    200,
                    R"({"song_list":[{"songname":"t","singer":[{"name":"s"}],"albumname":"a","songmid":"moved"}]})");
            if (requestLine(request).find("search=kg") != std::string::npos)
                return RawServer::answer(302, "", "Location: /music/moved\r\n");
            return RawServer::answer(302, "", "Location: http://" + elsewhere.origin() + "/steal\r\n");
        });
        const service::Service svc = serviceAt(server);

        const auto followed = search(svc, QStringLiteral("kg"), QStringLiteral("x"));
        QVERIFY(followed.has_value());
        // The answer read is the one at the redirect's target.
        QCOMPARE(answers::readSearchAnswer(*followed).ids, QStringList{QStringLiteral("moved")});

        QVERIFY(!search(svc, QStringLiteral("qq"), QStringLiteral("x")));
        QVERIFY(elsewhere.requests().empty());
    }

    // Qt 6.4 crashes decoding brotli bodies of a redirect chain; every hop here sends one.
    void compressedRedirectChainsFailQuietly()
    {
        const std::string brotliMoved("\x8b\x02\x80moved\n\x03", 10);
        RawServer server([&](const std::string&) {
            return RawServer::answer(302, brotliMoved, "Location: /music/again\r\nContent-Encoding: br\r\n");
        });
        const service::Service svc = serviceAt(server, 2000);
        const QTemporaryDir folder;
        for (int round = 0; round < 4; ++round) {
            QVERIFY(!search(svc, QStringLiteral("qq"), QStringLiteral("x")));
            QVERIFY(!fetchTrack(svc, QString::fromStdString("http://" + server.origin() + "/media/x"), folder.path(),
                                QStringLiteral("x.MP3")));
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        for (const std::string& request : server.requests()) {
            const std::vector<std::string> lines = headerLines(request);
            QVERIFY(std::find(lines.begin(), lines.end(), "Accept-Encoding: identity") != lines.end());
        }
    }

    void stalledExchangeFailsAfterTheNoDataLimit()
    {
        RawServer server([](const std::string&) {
            return RawServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"so", true};
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!search(serviceAt(server, 300), QStringLiteral("qq"), QStringLiteral("x")));
        QVERIFY(clock.elapsed() < 20'000);
    }

    // A service exchange has a total limit, the media body none: both trickle for about
    // two seconds here, each piece within the no-data limit, against a one-second total limit.
    void totalLimitEndsServiceExchangesOnly()
    {
        RawServer server([](const std::string& request) {
            const bool media = requestLine(request).find("/media/") != std::string::npos;
            const std::string body =
                media ? std::string(100, 'm') : "{\"song_list\":[],\"pad\":\"" + std::string(90, 'x') + "\"}";
            RawServer::Reply reply = RawServer::answer(200, body);
            reply.trickleMs = 150;
            return reply;
        });
        service::Service svc = serviceAt(server, 600);
        svc.totalLimitMs = 1000;
        // A valid answer, whole but too slow in all: refused.
        QVERIFY(!search(svc, QStringLiteral("qq"), QStringLiteral("x")));

        const QTemporaryDir folder;
        QVERIFY(fetchTrack(svc, QString::fromStdString("http://" + server.origin() + "/media/t"), folder.path(),
                           QStringLiteral("t.MP3")));
        QFile track(folder.filePath(QStringLiteral("t.MP3")));
        QVERIFY(track.open(QIODevice::ReadOnly));
        QCOMPARE(track.readAll(), QByteArray(100, 'm'));
    }

    void slowTrickleIsNeverCut()
    {
        // The body takes about two seconds in all, but each piece comes within the limit.
        RawServer server([](const std::string&) {
            const std::string body = "{\"song_list\":[],\"pad\":\"" + std::string(90, 'x') + "\"}";
            RawServer::Reply reply = RawServer::answer(200, body);
            reply.trickleMs = 150;
            return reply;
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(search(serviceAt(server, 600), QStringLiteral("qq"), QStringLiteral("x")));
        QVERIFY(clock.elapsed() > 1200);
    }

    // The last steps of the tags run on a thread of the job's own: an abort then, from the
    // tagging signal or once the thread runs, still ends the job once, from the event loop,
    // with nothing left; a job deleted meanwhile waits for the thread.
    void abortWhileTagging_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("aborted from tagging") << "abort";
        QTest::newRow("aborted once the tagger runs") << "abort later";
        QTest::newRow("deleted once the tagger runs") << "delete";
    }

    void abortWhileTagging()
    {
        QFETCH(QString, how);
        std::string origin;
        RawServer server(stallingAt("none", &origin));
        origin = server.origin();
        const QTemporaryDir folder;
        QFile earlier(folder.filePath(QStringLiteral("Song__Singer.MP3")));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();

        service::TrackOrder order{.policy = plainPolicy(folder.path(), true),
                                  .key = QStringLiteral("qq"),
                                  .songId = QStringLiteral("mid1"),
                                  .album = QStringLiteral("Album")};
        QPointer<service::TrackJob> job = new service::TrackJob(serviceAt(server), order);
        QSignalSpy finished(job.data(), &service::TrackJob::finished);
        QSignalSpy tagging(job.data(), &service::TrackJob::tagging);
        connect(job, &service::TrackJob::tagging, job, [&job, how] {
            if (how == QLatin1String("abort"))
                job->abort();
            else if (how == QLatin1String("abort later"))
                QMetaObject::invokeMethod(job, &service::TrackJob::abort, Qt::QueuedConnection);
            else
                job->deleteLater();
        });
        job->start();
        QTRY_COMPARE(tagging.size(), 1);
        if (how == QLatin1String("delete")) {
            QTRY_VERIFY(job.isNull());
            QCOMPARE(finished.size(), 0);
        } else {
            QTRY_COMPARE(finished.size(), 1);
            const auto outcome = finished.first().first().value<service::TrackOutcome>();
            // The tagger may have ended before the abort came: then the track was saved.
            if (outcome.result == service::TrackResult::Aborted)
                QCOMPARE(int(outcome.step), int(service::TrackStep::Save));
            else
                QVERIFY(how == QLatin1String("abort later") && outcome.result == service::TrackResult::Saved);
            QTest::qWait(100);  // time passes on purpose: no second finished follows
            QCOMPARE(finished.size(), 1);
            const bool saved = outcome.result == service::TrackResult::Saved;
            delete job;
            if (saved)
                return;
        }
        QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("Song__Singer.MP3")});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    }

    // The contract every job keeps (base/job.h), case by case for each kind of job: the
    // exchange with the service, the media fetch, the search and the track. finished comes
    // once, never inside start() or abort() nor inside an answer the job was given, says
    // Aborted after an abort (with the step a track stopped at), and the job deletes itself
    // afterwards unless told not to. A track leaves nothing behind but what it saved: an
    // earlier track of its name stays as it was.
    void jobContract_data()
    {
        QTest::addColumn<QString>("kind");      // call, fetch, search or track
        QTest::addColumn<QString>("stall");     // where the server stops answering (stallingAt)
        QTest::addColumn<QString>("how");       // what the test does to the job
        QTest::addColumn<QString>("expected");  // what its finished says
        QTest::addColumn<int>("requests");      // the requests the server got in all; -1: any

        struct Step {
            QString kind;
            QString stall;
            QString expected;
            int requests;
        };
        const QList<Step> steps{
            {"call", "address", "aborted", 1},
            {"fetch", "media", "aborted", 1},
            {"fetch", "media-bytes", "aborted", 1},
            {"search", "search", "aborted", 1},
            {"track", "details", "aborted at details", 1},
            {"track", "address", "aborted at address", 2},
            {"track", "media", "aborted at media", 3},
            {"track", "media-bytes", "aborted at media", 3},
        };
        for (const Step& step : steps)
            QTest::addRow("%s: abort at %s", qPrintable(step.kind), qPrintable(step.stall))
                << step.kind << step.stall << "abort" << step.expected << step.requests;
        for (const QString& kind : QStringList{"call", "fetch", "search", "track"}) {
            const QString ended = kind == QLatin1String("track") ? "saved" : "ended";
            QTest::addRow("%s: abort from finished", qPrintable(kind)) << kind << "none"
                                                                       << "abort from finished" << ended << -1;
            QTest::addRow("%s: abort after the end", qPrintable(kind)) << kind << "none"
                                                                       << "abort after the end" << ended << -1;
            QTest::addRow("%s: deleted from finished", qPrintable(kind)) << kind << "none"
                                                                         << "delete from finished" << ended << -1;
            QTest::addRow("%s: deleted from finished after an abort", qPrintable(kind))
                << kind
                << QMap<QString, QString>{{"call", "address"},
                                          {"fetch", "media"},
                                          {"search", "search"},
                                          {"track", "details"}}
                       .value(kind)
                << "abort, delete from finished" << (kind == QLatin1String("track") ? "aborted at details" : "aborted")
                << 1;
            QTest::addRow("%s: deletes itself after finished", qPrintable(kind)) << kind << "none"
                                                                                 << "run" << ended << -1;
        }
        // A fetch of an address that is not the web's ends at once, still from the event loop.
        QTest::newRow("fetch: not a web address") << "fetch"
                                                  << "none"
                                                  << "not web"
                                                  << "not-web-address" << 0;
        // Between the exchanges of a track: from its named signal, while its name check waits,
        // and from its tagging signal, before the tagger starts.
        QTest::newRow("track: abort from named") << "track"
                                                 << "none"
                                                 << "abort from named"
                                                 << "aborted at details" << 1;
        QTest::newRow("track: abort while the name waits") << "track"
                                                           << "none"
                                                           << "abort while naming"
                                                           << "aborted at details" << 1;
        QTest::newRow("track: abort from tagging") << "track"
                                                   << "none"
                                                   << "abort from tagging"
                                                   << "aborted at save" << 3;
        // The name check answers through decide() from inside itself, as songdl's does, and the
        // handler deletes the job right in finished: the job goes on from the event loop.
        for (const QString& answer : QStringList{"skip", "duplicate", "go"}) {
            QTest::addRow("track: %s decided inside the check, deleted from finished", qPrintable(answer))
                << "track"
                << "none"
                << "decide " + answer + " inside the check"
                << (answer == QLatin1String("go")         ? "saved"
                        : answer == QLatin1String("skip") ? "skipped"
                                                          : "duplicate")
                << (answer == QLatin1String("go") ? 3 : 1);
            QTest::addRow("track: %s returned by the check, deleted from finished", qPrintable(answer))
                << "track"
                << "none"
                << "return " + answer + " from the check"
                << (answer == QLatin1String("go")         ? "saved"
                        : answer == QLatin1String("skip") ? "skipped"
                                                          : "duplicate")
                << (answer == QLatin1String("go") ? 3 : 1);
        }
        QTest::newRow("track: skip decided later") << "track"
                                                   << "none"
                                                   << "decide skip later"
                                                   << "skipped" << 1;
    }

    void jobContract()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stall);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        std::string origin;
        RawServer server(stallingAt(stall.toStdString(), &origin));
        origin = server.origin();
        const service::Service svc = serviceAt(server);
        const QTemporaryDir folder;
        QFile earlier(folder.filePath(QStringLiteral("Song__Singer.MP3")));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        service::TrackFile file;  // the fetch's
        QVERIFY(file.open(folder.path()));

        const bool deleteFromFinished =
            how.contains(QLatin1String("delete from finished")) || how.contains(QLatin1String("the check"));
        QPointer<service::Job> job;
        service::NameCheck check;
        if (how.startsWith(QLatin1String("decide ")) || how.startsWith(QLatin1String("return "))
            || how == QLatin1String("abort while naming")) {
            const QString answer = how.section(QLatin1Char(' '), 1, 1);
            const auto decision = answer == QLatin1String("skip") ? service::NameDecision::Skip
                : answer == QLatin1String("duplicate")            ? service::NameDecision::Duplicate
                                                                  : service::NameDecision::Go;
            check = [&job, how, decision](const QString&) {
                auto* track = qobject_cast<service::TrackJob*>(job.data());
                if (how.startsWith(QLatin1String("return ")))
                    return decision;
                if (how.endsWith(QLatin1String("inside the check")))
                    track->decide(decision);
                else if (how.endsWith(QLatin1String("later")))
                    QTimer::singleShot(50, track, [track, decision] { track->decide(decision); });
                return service::NameDecision::Wait;
            };
        }
        if (kind == QLatin1String("call")) {
            job = new service::ServiceCall(svc, service::asReceived(svc.service_root + QStringLiteral("get.php")),
                                           std::nullopt);
        } else if (kind == QLatin1String("fetch")) {
            const QString address = how == QLatin1String("not web")
                ? QStringLiteral("file:///etc/passwd")
                : QString::fromStdString("http://" + origin + "/track.mp3");
            job = new service::MediaFetch(service::asReceived(address), svc.noDataLimitMs, file);
        } else if (kind == QLatin1String("search")) {
            job = new service::SearchJob(svc, QStringLiteral("qq"), QStringLiteral("x"));
        } else {
            job =
                new service::TrackJob(svc,
                                      {.policy = plainPolicy(folder.path(), how == QLatin1String("abort from tagging")),
                                       .key = QStringLiteral("qq"),
                                       .songId = QStringLiteral("mid1"),
                                       .album = {}},
                                      check);
        }
        const bool keep = how == QLatin1String("abort after the end");
        if (keep)
            job->setAutoDelete(false);

        // Each kind's finished, read the same way: what it says, and whether it was Aborted.
        int finished = 0;
        QString said;
        const auto ended = [&](const QString& what) {
            ++finished;
            said = what;
            if (how == QLatin1String("abort from finished"))
                job->abort();
            if (deleteFromFinished)
                delete job.data();
        };
        const auto failureSays = [](const service::Failure& failure) {
            return failure.kind == service::Failure::Kind::Aborted ? QStringLiteral("aborted")
                : failure.failed()                                 ? service::keyword(failure.kind)
                                                                   : QStringLiteral("ended");
        };
        qint64 received = 0;
        int named = 0;
        if (auto* call = qobject_cast<service::ServiceCall*>(job.data())) {
            connect(call, &service::ServiceCall::finished, this,
                    [&](const std::optional<QByteArray>& body, const service::Failure& failure) {
                        QCOMPARE(body.has_value(), failure.kind != service::Failure::Kind::Aborted);
                        ended(failureSays(failure));
                    });
        } else if (auto* fetch = qobject_cast<service::MediaFetch*>(job.data())) {
            connect(fetch, &service::MediaFetch::progress, this,
                    [&received](qint64 bytes, qint64) { received = bytes; });
            connect(fetch, &service::MediaFetch::finished, this,
                    [&](const service::Failure& failure) { ended(failureSays(failure)); });
        } else if (auto* search = qobject_cast<service::SearchJob*>(job.data())) {
            connect(search, &service::SearchJob::finished, this,
                    [&](const std::optional<QJsonDocument>& answer, const service::Failure& failure) {
                        QCOMPARE(answer.has_value(), failure.kind != service::Failure::Kind::Aborted);
                        ended(failureSays(failure));
                    });
        } else {
            auto* track = qobject_cast<service::TrackJob*>(job.data());
            connect(track, &service::TrackJob::progress, this, [&received](qint64 bytes, qint64) { received = bytes; });
            connect(track, &service::TrackJob::named, this, [&job, &named, how] {
                ++named;
                if (how == QLatin1String("abort from named"))
                    job->abort();
            });
            connect(track, &service::TrackJob::tagging, this, [&job, how] {
                if (how == QLatin1String("abort from tagging"))
                    job->abort();
            });
            connect(track, &service::TrackJob::finished, this, [&](const service::TrackOutcome& outcome) {
                static const QMap<service::TrackResult, QString> results{
                    {service::TrackResult::Saved, QStringLiteral("saved")},
                    {service::TrackResult::Skipped, QStringLiteral("skipped")},
                    {service::TrackResult::Duplicate, QStringLiteral("duplicate")},
                    {service::TrackResult::Failed, QStringLiteral("failed")},
                };
                static const QMap<service::TrackStep, QString> steps{
                    {service::TrackStep::Details, QStringLiteral("details")},
                    {service::TrackStep::Address, QStringLiteral("address")},
                    {service::TrackStep::Media, QStringLiteral("media")},
                    {service::TrackStep::Save, QStringLiteral("save")},
                };
                if (outcome.result == service::TrackResult::Aborted)
                    QCOMPARE(outcome.failure.kind, service::Failure::Kind::Aborted);
                ended(outcome.result == service::TrackResult::Aborted ? "aborted at " + steps.value(outcome.step)
                                                                      : results.value(outcome.result));
            });
        }

        job->start();
        QCOMPARE(finished, 0);  // never from inside start()
        if (how == QLatin1String("abort while naming")) {
            QTRY_COMPARE(named, 1);
            QTest::qWait(50);  // time passes on purpose: a job waiting for its name does not end by itself
            QCOMPARE(finished, 0);
            job->abort();
            QCOMPARE(finished, 0);
        }
        if (how == QLatin1String("abort") || how.startsWith(QLatin1String("abort,"))) {
            QTRY_COMPARE(server.requests().size(), std::size_t(requests));
            if (stall == QLatin1String("media-bytes"))
                QTRY_COMPARE(received, qint64(500));
            QTest::qWait(50);  // time passes on purpose: a stalled job does not end by itself
            QCOMPARE(finished, 0);
            job->abort();
            job->abort();           // a second abort changes nothing
            QCOMPARE(finished, 0);  // never from inside abort()
        }
        QTRY_COMPARE(finished, 1);
        QCOMPARE(said, expected);
        if (keep) {
            job->abort();
            QTest::qWait(100);  // time passes on purpose: an abort after the end neither ends nor deletes the job
            QVERIFY(job);
            QCOMPARE(int(job->state()), int(service::Job::State::Ended));
            delete job.data();
        }
        QTRY_VERIFY(job.isNull());  // deleted, by itself unless a handler did
        QTest::qWait(100);          // time passes on purpose: no second finished follows
        QCOMPARE(finished, 1);
        if (requests >= 0)
            QCOMPARE(server.requests().size(), std::size_t(requests));

        // Nothing left behind but a saved track: the fetch's file is committed by no one here.
        file.discard();
        QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("Song__Singer.MP3")});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(),
                 kind == QLatin1String("track") && expected == QLatin1String("saved") ? QByteArray(1000, 'm')
                                                                                      : QByteArray("earlier"));
    }

    // A handler may delete the job (and with it the exchange whose signal brought it there)
    // right in finished, whether the job ended by itself, failed or was aborted.
    void deletedFromFinished_data()
    {
        QTest::addColumn<QString>("stall");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("result");
        QTest::newRow("saved") << "none" << false << int(service::TrackResult::Saved);
        QTest::newRow("failed") << "details-404" << false << int(service::TrackResult::Failed);
        QTest::newRow("aborted at details") << "details" << true << int(service::TrackResult::Aborted);
        QTest::newRow("aborted at media") << "media-bytes" << true << int(service::TrackResult::Aborted);
    }

    void deletedFromFinished()
    {
        QFETCH(QString, stall);
        QFETCH(bool, abort);
        QFETCH(int, result);
        std::string origin;
        const std::string stallAt = stall.toStdString();
        RawServer server(stall == QLatin1String("details-404")
                             ? RawServer::Responder([](const std::string&) { return RawServer::answer(404, ""); })
                             : stallingAt(stallAt, &origin));
        origin = server.origin();
        const QTemporaryDir folder;
        auto* job = new service::TrackJob(serviceAt(server),
                                          {.policy = plainPolicy(folder.path()),
                                           .key = QStringLiteral("qq"),
                                           .songId = QStringLiteral("mid1"),
                                           .album = {}});
        int finished = 0;
        int got = -1;
        qint64 received = 0;
        connect(job, &service::TrackJob::progress, this, [&received](qint64 bytes, qint64) { received = bytes; });
        connect(job, &service::TrackJob::finished, this, [&](const service::TrackOutcome& outcome) {
            ++finished;
            got = int(outcome.result);
            delete job;
        });
        job->start();
        if (abort) {
            QTRY_COMPARE(server.requests().size(), stall == QLatin1String("details") ? 1u : 3u);
            if (stall == QLatin1String("media-bytes"))
                QTRY_COMPARE(received, qint64(500));  // the first half of the media is in the file
            job->abort();
        }
        QTRY_COMPARE(finished, 1);
        QCOMPARE(got, result);
        QTest::qWait(100);  // time passes on purpose: no second finished follows
        QCOMPARE(finished, 1);
        const QStringList expected = result == int(service::TrackResult::Saved)
            ? QStringList{QStringLiteral("Song__Singer.MP3")}
            : QStringList();
        QCOMPARE(filesIn(folder.path()), expected);

        // A search deleted from its finished, after an abort too.
        for (const bool abortSearch : {false, true}) {
            RawServer searchServer(stallingAt(abortSearch ? "search" : "none", &origin));
            auto* search = new service::SearchJob(serviceAt(searchServer), QStringLiteral("qq"), QStringLiteral("x"));
            int searched = 0;
            connect(search, &service::SearchJob::finished, this, [&](const auto&, const service::Failure& failure) {
                ++searched;
                QCOMPARE(failure.kind == service::Failure::Kind::Aborted, abortSearch);
                delete search;
            });
            search->start();
            if (abortSearch) {
                QTRY_COMPARE(searchServer.requests().size(), 1u);
                search->abort();
            }
            QTRY_COMPARE(searched, 1);
            QTest::qWait(50);  // time passes on purpose: no second finished follows
            QCOMPARE(searched, 1);
        }
    }

    // Retry-After as seconds or as an HTTP date; anything else is not a wait.
    void retryAfter_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("ms");  // -1: no wait read
        QTest::newRow("seconds") << QByteArray("120") << qint64(120'000);
        QTest::newRow("seconds with spaces") << QByteArray(" 7 ") << qint64(7'000);
        QTest::newRow("date 90 s ahead") << QByteArray("Sun, 06 Nov 1994 08:51:07 GMT") << qint64(90'000);
        QTest::newRow("date in the past") << QByteArray("Sun, 06 Nov 1994 08:49:00 GMT") << qint64(0);
        // Past what 64 bits hold: still a wait, longer than any honoured.
        QTest::newRow("20 digits") << QByteArray("99999999999999999999") << qint64(1'000'000'000'000);
        QTest::newRow("2^64+1") << QByteArray("18446744073709551617") << qint64(1'000'000'000'000);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
        QTest::newRow("words") << QByteArray("soon") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }

    void retryAfter()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, ms);
        const QDateTime now = QDateTime::fromString(QStringLiteral("1994-11-06T08:49:37Z"), Qt::ISODate);
        const std::optional<qint64> read = service::parseRetryAfter(value, now);
        QCOMPARE(read.value_or(-1), ms);
    }

    // The back-off doubles from the first wait within a quarter either way, up to 30 s; the
    // attempts made are named once none is left, a failure not worth another try ends at once,
    // and a Retry-After past 120 s ends with that wait named.
    void retryCount()
    {
        using Kind = service::Failure::Kind;
        service::RetryCount count({.retries = 3, .firstWaitMs = 1'000});
        const service::Failure busy{Kind::HttpStatus, 503, {}, QStringLiteral("Service Unavailable")};
        for (const int plain : {1'000, 2'000, 4'000}) {
            service::Failure failure = busy;
            const auto note = count.next(failure, {});
            QVERIFY(note);
            QVERIFY2(note->waitMs >= plain * 3 / 4 && note->waitMs <= plain * 5 / 4,
                     qPrintable(QString::number(note->waitMs)));
            QCOMPARE(note->of, 4);
            QCOMPARE(note->reason, busy);
        }
        service::Failure last = busy;
        QVERIFY(!count.next(last, {}));
        QCOMPARE(last.attempts, 4);
        QVERIFY(service::describe(last).endsWith(QLatin1String("Service Unavailable after 4 attempts")));

        service::RetryCount capped({.retries = 10, .firstWaitMs = 20'000});
        for (int i = 0; i < 10; ++i) {
            service::Failure failure{Kind::ConnectionRefused, 0, QStringLiteral("127.0.0.1:1")};
            QVERIFY(capped.next(failure, {})->waitMs <= service::kMaxBackoffMs);
        }

        service::RetryCount once({.retries = 3, .firstWaitMs = 1'000});
        service::Failure missing{Kind::HttpStatus, 404, {}, QStringLiteral("Not Found")};
        QVERIFY(!once.next(missing, {}));
        QCOMPARE(missing.attempts, 0);
        service::Failure later{Kind::HttpStatus, 429};
        // The back-off (about 1 s here) is shorter than the 5 s asked: the answer's wait is kept.
        QCOMPARE(once.next(later, "5")->waitMs, 5'000);
        service::Failure tooLate{Kind::HttpStatus, 429};
        QVERIFY(!once.next(tooLate, "600"));
        QCOMPARE(tooLate.kind, Kind::WaitTooLong);
        QCOMPARE(service::describe(tooLate),
                 QStringLiteral("the service asked to wait 600 s before trying again after 2 attempts"));
        QCOMPARE(tooLate.number, 429);

        // A back-off longer than the Retry-After is waited in full: the answer's wait is a floor.
        service::RetryCount slow({.retries = 3, .firstWaitMs = 8'000});
        service::Failure busyAgain = busy;
        const int waited = slow.next(busyAgain, "1")->waitMs;
        QVERIFY2(waited >= 6'000 && waited <= 10'000, qPrintable(QString::number(waited)));
        // The media host's wait is named as its own, with the wait as sent.
        service::RetryCount media({.retries = 3, .firstWaitMs = 1'000});
        service::Failure host{Kind::HttpStatus, 503, QStringLiteral("127.0.0.1:9"),
                              QStringLiteral("Service Unavailable")};
        QVERIFY(!media.next(host, "18446744073709551617"));
        QCOMPARE(service::describe(host),
                 QStringLiteral("the media host 127.0.0.1:9 asked to wait 18446744073709551617 s before trying again"));
    }

    // A call told to retry asks again after a 503 and lands; aborted during its wait, it ends
    // Aborted once, from the event loop, and asks no more.
    void serviceCallRetries()
    {
        std::atomic<int> asked = 0;
        RawServer server([&asked](const std::string&) {
            const int number = ++asked;
            return number == 1 || number < 0 ? RawServer::answer(503, "busy") : RawServer::answer(200, kJson);
        });
        service::Service svc = serviceAt(server);
        svc.retry = {.retries = 2, .firstWaitMs = 10};
        QCOMPARE(search(svc, QStringLiteral("qq"), QStringLiteral("x")).has_value(), true);
        QCOMPARE(asked.load(), 2);

        asked = -100;  // every answer a 503 from here
        svc.retry = {.retries = 2, .firstWaitMs = 60'000};
        service::SearchJob job(svc, QStringLiteral("qq"), QStringLiteral("x"));
        job.setAutoDelete(false);
        QSignalSpy retrying(&job, &service::SearchJob::retrying);
        QSignalSpy finished(&job, &service::SearchJob::finished);
        job.start();
        QTRY_COMPARE_WITH_TIMEOUT(retrying.size(), 1, 10'000);
        job.abort();
        QCOMPARE(finished.size(), 0);  // never from inside abort()
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).value<service::Failure>().kind, service::Failure::Kind::Aborted);
        const int seen = asked.load();
        QTest::qWait(100);
        QCOMPARE(asked.load(), seen);
        QCOMPARE(finished.size(), 1);
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "test_service.moc"
