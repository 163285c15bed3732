// SPDX-License-Identifier: MIT
// songdl behind proxies and hosts that misbehave, through the real program: answers whose
// headers never end, a proxy's own refusals, SOCKS5 proxies, and proxy settings that cannot
// be read.
#include "proxy_process.h"
#include "songdl_fixture.h"
#include "window_driver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using namespace songdl_test;

namespace {

constexpr int kShortHeaderWaitMs = 1500;

// The service's port: the stand-in's host is "127.0.0.1:PORT".
QString portOf(const QString& host)
{
    return host.section(QLatin1Char(':'), -1);
}

}  // namespace

class SongdlProxyTest : public SongdlFixture {
    Q_OBJECT

    QProcessEnvironment shortHeaderWait() const
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("SONGDL_TEST_HEADER_WAIT_MS"), QString::number(kShortHeaderWaitMs));
        return env;
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // A host or proxy whose header block never ends fails the exchange once the header wait
    // has passed, tried again like a broken connection; songdl neither grows without bound
    // meanwhile (a limit on its memory holds) nor hangs.
    void endlessHeaders_data()
    {
        QTest::addColumn<bool>("throughProxy");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("line");  // "PROXY" standing for the proxy's host:port
        QTest::newRow("media host") << false << QStringList{"batch", "-", "--retries", "1"}
                                    << QByteArray("fault:media-endless-headers\n")
                                    << "failed     QQ fault:media-endless-headers (故障 by 替身, 128MP3): the answer's "
                                       "headers did not end within 1.5 s after 2 attempts";
        QTest::newRow("HTTP proxy")
            << true << QStringList{"get", "大海", "-l", "kg", "--retries", "1", "--proxy", "PROXY"} << QByteArray()
            << "failed     酷狗 大海 #0 (128MP3): the answer's headers did not end within 1.5 s "
               "after 2 attempts";
    }

    void endlessHeaders()
    {
        QFETCH(bool, throughProxy);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, line);
        const Proxy proxy = throughProxy ? startProxy(home_.path(), {QStringLiteral("--endless-headers")}) : Proxy();
        QVERIFY(!throughProxy || !proxy.host.isEmpty());
        arguments.replaceInStrings(QStringLiteral("PROXY"), proxy.host);
        QProcess process;
        // 2 GiB of address space: far more than a run needs, far less than a header block
        // read for as long as it is sent.
        QProcessEnvironment env = shortHeaderWait();
        env.insert(QStringLiteral("SONGDL"), QStringLiteral(SONGDL_BIN_DIR "/songdl"));
        env.insert(QStringLiteral("ARGS"), arguments.join(QLatin1Char('\n')));
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer reserves terabytes of address space for its shadow memory.
        const QString limit;
#else
        const QString limit = QStringLiteral("ulimit -v 2097152; ");
#endif
        prepare(process, {QStringLiteral("-c"), limit + QStringLiteral("IFS='\n'; exec \"$SONGDL\" $ARGS")}, env);
        process.setProgram(QStringLiteral("/bin/sh"));
        QElapsedTimer clock;
        clock.start();
        process.start();
        process.write(input);
        process.closeWriteChannel();
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lines(run.out).value(0), line);
        QCOMPARE(untimedLine(lines(run.out).value(1)), QStringLiteral("0 saved, 0 replaced, 0 skipped, 1 failed"));
        QVERIFY2(clock.elapsed() < 20'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(filesHere(), QStringList());
        if (throughProxy)
            QCOMPARE(proxy.requests().size(), 2);
        else
            QCOMPARE(mediaTargets().count(QStringLiteral("/raw/endless-headers/fault.media-endless-headers/128MP3")),
                     2);
    }

    // A stop signal while a header block is still coming in ends songdl within a second,
    // with the signal's status and the stopped track said, however long the header wait.
    void stopDuringEndlessHeaders_data()
    {
        QTest::addColumn<bool>("throughProxy");
        QTest::newRow("media host") << false;
        QTest::newRow("HTTP proxy") << true;
    }

    void stopDuringEndlessHeaders()
    {
        QFETCH(bool, throughProxy);
        const Proxy proxy = throughProxy ? startProxy(home_.path(), {QStringLiteral("--endless-headers")}) : Proxy();
        QVERIFY(!throughProxy || !proxy.host.isEmpty());
        QStringList arguments{"batch", "-", "--json"};
        if (throughProxy)
            arguments << QStringLiteral("--proxy") << proxy.host;
        QProcess process;
        prepare(process, arguments, environment(standin_.serviceHost, kToken));
        process.start();
        process.write(throughProxy ? "大海\n" : "fault:media-endless-headers\n");
        process.closeWriteChannel();
        if (throughProxy)
            QTRY_VERIFY_WITH_TIMEOUT(!proxy.requests().isEmpty(), 20'000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(
                mediaTargets().contains(QStringLiteral("/raw/endless-headers/fault.media-endless-headers/128MP3")),
                20'000);
        // The block has been coming in for a while.
        QTest::qWait(2000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(5000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 143);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out), QStringList{QStringLiteral("stopped ")});
        QCOMPARE(untimed(out.last()), summary(0, 0, 0, 1, true));
        QCOMPARE(filesHere(), QStringList());
    }
    // A proxy's own refusal is said as the proxy's, without the word on the service's token;
    // a refusal of the service's that the proxy passes on stays the service's.
    void proxyAnswersItself_data()
    {
        QTest::addColumn<QStringList>("proxyArguments");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("line");  // "PROXY" standing for the proxy's host:port
        QTest::addColumn<int>("proxyRequests");
        QTest::newRow("403 of the proxy")
            << QStringList{"--refuse", "403"} << "大海"
            << "failed     酷狗 大海 #0 (128MP3): the proxy PROXY answered 403 Forbidden itself" << 1;
        // Tried again as a 500 of the service would be.
        QTest::newRow("500 of the proxy")
            << QStringList{"--refuse", "500"} << "大海"
            << "failed     酷狗 大海 #0 (128MP3): the proxy PROXY answered 500 Internal Server Error itself after 2 "
               "attempts"
            << 2;
        QTest::newRow("403 of the service, passed on")
            << QStringList() << "fault:search-403"
            << "failed     酷狗 fault:search-403 #0 (128MP3): the service answered 403 Forbidden: token expired; check "
               "cookie_token (settings file or SONG_DOWNLOADER_COOKIE_TOKEN)"
            << 1;
    }

    void proxyAnswersItself()
    {
        QFETCH(QStringList, proxyArguments);
        QFETCH(QString, query);
        QFETCH(QString, line);
        QFETCH(int, proxyRequests);
        const Proxy proxy = startProxy(home_.path(), proxyArguments);
        QVERIFY(!proxy.host.isEmpty());
        const Run run = songdl({"get", query, "-l", "kg", "--retries", "1", "--proxy", proxy.host});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lines(run.out).value(0), line.replace(QLatin1String("PROXY"), proxy.host));
        QCOMPARE(proxy.requests().size(), proxyRequests);
        QCOMPARE(filesHere(), QStringList());
        // --json names the cause and the status, whoever answered.
        const Run json = songdl({"get", query, "-l", "kg", "--retries", "0", "--json", "--proxy", proxy.host});
        const QJsonObject failed = jsonLines(json.out).value(0);
        QCOMPARE(failed.value("cause").toString(),
                 line.contains(QLatin1String("the proxy")) ? QStringLiteral("proxy-status")
                                                           : QStringLiteral("http-status"));
        QCOMPARE(failed.value("status").toInt(), line.contains(QLatin1String(" 500 ")) ? 500 : 403);
    }

    // Through a SOCKS5 proxy that wants no login, with or without one in its address (Qt is
    // handed the login only once a proxy asks for it, as curl would offer both).
    void socks5_data()
    {
        QTest::addColumn<QStringList>("proxyArguments");
        QTest::addColumn<QString>("address");  // "PROXY" standing for the proxy's host:port
        const QStringList noLogin{"--socks5"};
        const QStringList login{"--socks5", "--auth", "user:secret"};
        QTest::newRow("socks5h") << noLogin << "socks5h://PROXY";
        QTest::newRow("socks5h with a login not wanted") << noLogin << "socks5h://user:secret@PROXY";
        QTest::newRow("socks5 with a login not wanted") << noLogin << "socks5://user:secret@PROXY";
        QTest::newRow("socks5h with the login wanted") << login << "socks5h://user:secret@PROXY";
    }

    void socks5()
    {
        QFETCH(QStringList, proxyArguments);
        QFETCH(QString, address);
        const Proxy proxy = startProxy(home_.path(), proxyArguments);
        QVERIFY(!proxy.host.isEmpty());
        const Run run = songdl(
            {"get", "大海", "-l", "kg", "--no-tags", "--proxy", address.replace(QLatin1String("PROXY"), proxy.host)});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesHere(), QStringList{QStringLiteral("大海__张雨生.MP3")});
        QCOMPARE(contentsOf(QStringLiteral("大海__张雨生.MP3")), catalogueMedia("kg001"));
        // Every connection, the service's and the media host's, went through it; a login went
        // only to the proxy that asked for one, and none was refused.
        const QStringList logged = proxy.requests();
        QVERIFY(!logged.contains(QStringLiteral("SOCKS5 login refused")));
        QCOMPARE(logged.contains(QStringLiteral("SOCKS5 login accepted")), proxyArguments.contains("--auth"));
        QCOMPARE(logged.contains(QStringLiteral("SOCKS5 no acceptable method")), proxyArguments.contains("--auth"));
        QStringList seen = logged.filter(QRegularExpression(QStringLiteral("^CONNECT ")));
        seen.removeDuplicates();
        seen.sort();
        const QString mediaHost = QStringLiteral("127.0.0.1:") + portOf(standin_.mediaHost);
        QStringList expected{QStringLiteral("CONNECT ") + standin_.serviceHost, QStringLiteral("CONNECT ") + mediaHost};
        expected.sort();
        QCOMPARE(seen, expected);
    }

    // A proxy that is down is said alike whatever its kind, and is not tried again; a SOCKS5
    // proxy's refusal of the address behind it (its reply 5) is that address refusing.
    void proxyFailures_data()
    {
        QTest::addColumn<QStringList>("proxyArguments");  // empty: no proxy runs
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("line");  // "SERVICE" standing for the service's host:port
        const QString down = QStringLiteral(
            "failed     酷狗 大海 #0 (128MP3): the proxy 127.0.0.1:1 could not be reached (check --proxy, the proxy "
            "setting or http_proxy, https_proxy, all_proxy)");
        QTest::newRow("HTTP proxy down") << QStringList() << "http://127.0.0.1:1" << down;
        QTest::newRow("SOCKS5 proxy down") << QStringList() << "socks5h://127.0.0.1:1" << down;
        QTest::newRow("SOCKS5 proxy refusing the login")
            << QStringList{"--socks5", "--auth", "user:secret"} << "socks5h://user:wrong@PROXY"
            << "failed     酷狗 大海 #0 (128MP3): the proxy PROXY wants a user name and password (give them in its "
               "address: http://user:password@host:port)";
        QTest::newRow("SOCKS5 proxy refusing the service")
            << QStringList{"--socks5-refusing"} << "socks5://PROXY"
            << "failed     酷狗 大海 #0 (128MP3): connection refused by SERVICE after 2 attempts";
    }

    void proxyFailures()
    {
        QFETCH(QStringList, proxyArguments);
        QFETCH(QString, address);
        QFETCH(QString, line);
        const Proxy proxy = proxyArguments.isEmpty() ? Proxy() : startProxy(home_.path(), proxyArguments);
        QVERIFY(proxyArguments.isEmpty() || !proxy.host.isEmpty());
        const Run run = songdl({"get", "大海", "-l", "kg", "--retries", "1", "--proxy",
                                address.replace(QLatin1String("PROXY"), proxy.host)});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(
            lines(run.out).value(0),
            line.replace(QLatin1String("SERVICE"), standin_.serviceHost).replace(QLatin1String("PROXY"), proxy.host));
        QCOMPARE(filesHere(), QStringList());
    }

    // A proxy address that cannot be read is quoted as written but for its password, and the
    // message names where it was set.
    void unreadableProxyAddress()
    {
        const QByteArray written = "http://user:secret@127.0.0.1:99999";
        const QByteArray problem = "\"http://user:***@127.0.0.1:99999\" is not a proxy address (host:port or "
                                   "scheme://host:port)";
        const QStringList search{"search", "大海", "-l", "kg"};

        const Run given = songdl(search + QStringList{"--proxy", QString::fromLatin1(written)});
        QCOMPARE(given.exitCode, 2);
        QCOMPARE(given.err, "songdl: proxy: " + problem + "\n");

        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("http_proxy"), QString::fromLatin1(written));
        const Run inherited = songdl(search, {}, env);
        QCOMPARE(inherited.exitCode, 2);
        QCOMPARE(inherited.err, "songdl: http_proxy: " + problem + "\n");

        const Run set = withSettingsFile("[songdl]\nproxy = " + written + "\n", search);
        QCOMPARE(set.exitCode, 2);
        const QString file = home_.filePath(QStringLiteral("config/song-downloader/settings.ini"));
        QCOMPARE(QString::fromUtf8(set.err),
                 QStringLiteral("songdl: proxy in [songdl] of %1: %2\n").arg(file, QString::fromLatin1(problem)));
        QVERIFY(!set.err.contains("secret") && !given.err.contains("secret") && !inherited.err.contains("secret"));
    }

    // However many keys of [songdl] songdl does not know, its warning names a few.
    void unknownSettingsStayShort()
    {
        QByteArray text = "[songdl]\n";
        for (int i = 0; i < 300; ++i)
            text += "stray_key_" + QByteArray::number(i) + " = 1\n";
        const Run run = withSettingsFile(text, {"search", "大海", "-l", "kg"});
        QCOMPARE(run.exitCode, 0);
        const QString file = home_.filePath(QStringLiteral("config/song-downloader/settings.ini"));
        const QString warning = lines(run.err).value(0);
        QVERIFY2(warning.startsWith(QStringLiteral("songdl: warning: [songdl] of %1 has settings songdl does not know, "
                                                   "left alone: stray_key_0, stray_key_1, stray_key_2, stray_key_3, "
                                                   "stray_key_4 and 295 more (it knows ")
                                        .arg(file)),
                 qPrintable(warning));
        QVERIFY2(warning.size() < 400, qPrintable(warning));
        QCOMPARE(lines(run.err).size(), 1);
    }
};

QTEST_GUILESS_MAIN(SongdlProxyTest)
#include "test_songdl_proxy.moc"
