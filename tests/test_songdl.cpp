// SPDX-License-Identifier: MIT
// The real songdl program against the stand-in service: what it prints, the files it
// leaves, its exit status and the requests the stand-in received.

#include "standin/audio_files.h"
#include "standin/media_bytes.h"

#include <fileref.h>
#include <tag.h>
#include "proxy_process.h"
#include "raw_server.h"
#include "songdl_fixture.h"
#include "standin_process.h"
#include "window_driver.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace songdl_test;

namespace {

// A song of a service of the test's own: its songmid, the JSON text of its details (whose
// url object names "api.php?url=<its row>"), and the media host's reply for it.
struct OwnSong {
    std::string mid;
    QString title;
    RawServer::Reply details;
    RawServer::Reply media;
};

// Details of the song, in JSON text (which may hold a lone surrogate's escape).
RawServer::Reply details(const std::string& song, int row)
{
    return RawServer::answer(200,
                             R"({"song":")" + song + R"(","singer":"替身","url":{"128MP3":"api.php?url=)"
                                 + std::to_string(row) + R"("}})");
}

// For answers the stand-in never gives (ids and reason phrases with escape sequences, names
// with lone surrogates): a service and media host on one raw server, in the shape songdl asks.
std::unique_ptr<RawServer> ownService(std::vector<OwnSong> songs)
{
    auto origin = std::make_shared<std::string>();
    auto server = std::make_unique<RawServer>([songs, origin](const std::string& request) {
        const std::string line = requestLine(request);
        if (line.find("/music/api.php?search=") != std::string::npos) {
            QJsonArray list;
            for (const OwnSong& song : songs)
                list.append(QJsonObject{{"songname", song.title},
                                        {"albumname", "专辑"},
                                        {"songmid", QString::fromStdString(song.mid)},
                                        {"singer", QJsonArray{QJsonObject{{"name", "替身"}}}}});
            return RawServer::answer(200, QJsonDocument(QJsonObject{{"song_list", list}}).toJson().toStdString());
        }
        if (line.find("/music/api.php?get_song=") != std::string::npos) {
            const QByteArray mid =
                QByteArray::fromPercentEncoding(QByteArray::fromStdString(bodyOf(request).substr(4)));
            for (const OwnSong& song : songs) {
                if (mid.toStdString() == song.mid)
                    return song.details;
            }
            return RawServer::answer(404, "no such song");
        }
        const size_t url = line.find("/music/api.php?url=");
        if (url != std::string::npos) {
            const std::string row = line.substr(url + 19, line.find(' ', url) - url - 19);
            return RawServer::answer(200, R"({"url":"http://)" + *origin + "/media/" + row + R"("})");
        }
        const size_t media = line.find("/media/");
        if (media != std::string::npos)
            return songs.at(std::stoul(line.substr(media + 7))).media;
        return RawServer::answer(404, "no such path");
    });
    *origin = server->origin();
    return server;
}

int mediaRequests(const RawServer& server)
{
    const auto all = server.requests();
    return int(std::count_if(all.begin(), all.end(), [](const std::string& request) {
        return requestLine(request).rfind("GET /media/", 0) == 0;
    }));
}

}  // namespace

class SongdlTest : public SongdlFixture {
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }

    // Each case runs in its own empty folder, and sees only its own requests.
    void init() { enterCaseFolder(); }

    void cleanupTestCase() { stopFixture(); }

    // Columns line up by display width: a Chinese character takes two columns; the line
    // feed inside a title shows as a space.
    void searchTable()
    {
        const Run run = songdl({"search", "月", "-l", "酷我"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out),
                 QStringList({
                     QStringLiteral("#  Title           Singer    Album"),
                     QStringLiteral("0  月亮代表我的心  邓丽君    淡淡幽情"),
                     QStringLiteral("1  AM /PM 月光     Sun:Moon  Night Shift"),
                     QStringLiteral("2  月亮之上        玲花      月亮之上"),
                 }));
        QCOMPARE(run.err, QByteArray());
    }

    // At most fifteen songs, titles in full with their mark-up, each with its id.
    void searchJson()
    {
        const Run run = songdl({"search", "爱", "--json"});
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> songs = jsonLines(run.out);
        QCOMPARE(songs.size(), 15);
        QCOMPARE(songs.at(0),
                 (QJsonObject{{"index", 0},
                              {"library", "QQ"},
                              {"title", QStringLiteral("一生所爱（电影《大话西游》插曲）")},
                              {"singer", QStringLiteral("卢冠廷")},
                              {"album", QStringLiteral("大话西游 电影原声")},
                              {"id", "qq002"}}));
        QCOMPARE(songs.at(14).value("index").toInt(), 14);
        const Run markup = songdl({"search", "晴天", "--json"});
        QCOMPARE(jsonLines(markup.out).value(0).value("title").toString(), QStringLiteral("晴天<sup>Live</sup>"));
    }

    // A search answer that is not JSON: one line on stderr that says so, exit 1, nothing on stdout.
    void searchFailure()
    {
        const Run run = songdl({"search", "fault:search-notjson"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray("songdl: The search failed: the service's answer is not JSON.\n"));
    }

    // A service that answers 403 with a JSON error body (here: to a wrong token) has not
    // found "no songs": each command says the status and the service's words, tells where the
    // token is set, exits 1 and asks for no media. A failed track shows on both streams.
    void errorAnswerIsAFailure_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QByteArray reason = "the service answered 403 Forbidden: wrong Cookie header; check cookie_token "
                                  "(settings file or SONG_DOWNLOADER_COOKIE_TOKEN)";
        QTest::newRow("search") << QStringList{"search", "晴天"} << QByteArray() << QByteArray()
                                << "songdl: The search failed: " + reason + ".\n";
        QTest::newRow("get") << QStringList{"get", "晴天", "--no-tags"} << QByteArray()
                             << "failed     QQ 晴天 #0 (128MP3): " + reason + "\n"
                             << "failed     QQ 晴天 #0 (128MP3): " + reason + "\n";
        QTest::newRow("batch") << QStringList{"batch", "-", "--no-tags"} << QByteArray("kw\t晴天\n")
                               << "failed     酷我 晴天 (128MP3): " + reason + "\n"
                               << "failed     酷我 晴天 (128MP3): " + reason + "\n";
    }

    void errorAnswerIsAFailure()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const Run run =
            songdl(arguments, input, environment(standin_.serviceHost, QStringLiteral("beef").repeated(64)));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out.left(out.size()), out);
        if (out.isEmpty()) {
            QCOMPARE(run.err, err);
        } else {
            // The failed line, then the summary of a run with failures.
            QCOMPARE(run.err.left(err.size()), err);
            QCOMPARE(untimedLine(lines(run.err).value(1)), QStringLiteral("0 saved, 0 replaced, 0 skipped, 1 failed"));
            QCOMPARE(lines(run.err).size(), 2);
        }
        QVERIFY(mediaTargets().isEmpty());
        QCOMPARE(filesHere(), QStringList());
    }

    // The service's own error at each step (a 200 with an error or msg member and no result, a
    // 403 or 503 with an error body) fails the track with the status and the service's words;
    // once the details were read, the line names the title and singer they gave.
    void serviceWordsAtEachStep_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        const QString hint = QStringLiteral("; check cookie_token (settings file or SONG_DOWNLOADER_COOKIE_TOKEN)");
        QTest::newRow("search 200 error")
            << "search-error"
            << "failed     QQ fault:search-error #0 (128MP3): the service answered with an error: "
               "rate limited";
        QTest::newRow("search 403") << "search-403"
                                    << "failed     QQ fault:search-403 #0 (128MP3): the service answered 403 "
                                       "Forbidden: token expired"
                + hint;
        QTest::newRow("details 200 msg") << "details-msg"
                                         << "failed     QQ fault:details-msg #0 (128MP3): the service answered with "
                                            "an error: 服务繁忙，请稍后再试";
        QTest::newRow("details 503") << "details-503"
                                     << "failed     QQ fault:details-503 #0 (128MP3): the service answered 503 Service "
                                        "Unavailable: down for maintenance";
        QTest::newRow("address 200 error")
            << "address-error"
            << "failed     QQ fault:address-error #0 (故障 by 替身, 128MP3): the service "
               "answered with an error: rate limited";
        QTest::newRow("address 403") << "address-403"
                                     << "failed     QQ fault:address-403 #0 (故障 by 替身, 128MP3): the service "
                                        "answered 403 Forbidden: token expired"
                + hint;
        QTest::newRow("format missing") << "details-format-missing"
                                        << "failed     QQ fault:details-format-missing #0 (故障 by 替身, 128MP3): no "
                                           "128MP3 format; this song offers 24AAC, 320MP3, APE, MV";
    }

    void serviceWordsAtEachStep()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        // One attempt: the words of one answer (a 503 would be tried again by default).
        const Run run = songdl({"get", QStringLiteral("fault:") + fault, "--no-tags", "--retries", "0"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lines(run.out).value(0), line);
        QCOMPARE(lines(run.err).value(0), line);
        QCOMPARE(untimedLine(lines(run.out).value(1)), QStringLiteral("0 saved, 0 replaced, 0 skipped, 1 failed"));
        QVERIFY(mediaTargets().isEmpty());
        QCOMPARE(filesHere(), QStringList());
    }

    // A search the service refuses is no "No songs found.": it fails with the service's words.
    void searchRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("200 error") << "search-error"
                                   << QByteArray("songdl: The search failed: the service answered with an error: "
                                                 "rate limited.\n");
        QTest::newRow("200 msg") << "search-msg"
                                 << QByteArray("songdl: The search failed: the service answered with an error: "
                                               "服务繁忙，请稍后再试.\n");
        QTest::newRow("503") << "search-503"
                             << QByteArray("songdl: The search failed: the service answered 503 Service Unavailable: "
                                           "down for maintenance.\n");
    }

    void searchRefused()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, err);
        const Run run = songdl({"search", QStringLiteral("fault:") + fault, "--retries", "0"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, err);
    }

    // --json names the status and the service's words beside the cause; nothing goes to stderr.
    void serviceWordsInJson_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("named");  // the details were read: title and singer are there
        QTest::newRow("search 403") << "search-403"
                                    << "http-status" << 403 << "token expired" << false;
        QTest::newRow("details 200 msg") << "details-msg"
                                         << "service-error" << 200 << "服务繁忙，请稍后再试" << false;
        QTest::newRow("address 503") << "address-503"
                                     << "http-status" << 503 << "down for maintenance" << true;
    }

    void serviceWordsInJson()
    {
        QFETCH(QString, fault);
        QFETCH(QString, cause);
        QFETCH(int, status);
        QFETCH(QString, words);
        QFETCH(bool, named);
        const Run run = songdl({"get", QStringLiteral("fault:") + fault, "--json", "--no-tags", "--retries", "0"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QByteArray());
        const QJsonObject failed = jsonLines(run.out).value(0);
        QCOMPARE(failed.value("event").toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value("cause").toString(), cause);
        QCOMPARE(failed.value("status").toInt(), status);
        QCOMPARE(failed.value("service_message").toString(), words);
        QVERIFY2(failed.value("reason").toString().contains(words), qPrintable(failed.value("reason").toString()));
        QCOMPARE(failed.value("title").toString(), named ? QStringLiteral("故障") : QString());
        QCOMPARE(failed.contains("singer"), named);
        QCOMPARE(untimed(jsonLines(run.out).value(1)), summary(0, 0, 1, 0, false));
    }

    // The service's words are one line for the terminal, and bounded: escape codes, a line
    // break and a direction control become spaces, and only the first 200 characters are kept.
    void serviceWordsAreCleaned()
    {
        const QString words = QStringLiteral(" [2J bad line ") + QString(186, QChar(0x957f));
        const Run run = songdl({"get", "fault:details-error-hostile", "--no-tags"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(!run.out.contains('\x1b') && !run.err.contains('\x1b'), run.out.constData());
        QCOMPARE(lines(run.out).value(0),
                 QStringLiteral("failed     QQ fault:details-error-hostile #0 (128MP3): the service answered with an "
                                "error: ")
                     + words);
        const Run json = songdl({"get", "fault:details-error-hostile", "--json", "--no-tags"});
        QCOMPARE(jsonLines(json.out).value(0).value("service_message").toString(), words);
    }

    // One song fails among good ones: the others are saved whole, the failure is named, exit 1.
    void batchWithAFailure()
    {
        const QByteArray batch = "# favourites\n酷我\t月亮代表我的心\n\nxm\t星晴\r\nQQ\tfault:media-404\nkg\t大海\n";
        QFile file(QStringLiteral("list.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(batch) == batch.size());
        file.close();
        const Run run = songdl({"batch", "list.txt", "-o", "out/tracks", "-j", "1", "--no-tags"});
        QCOMPARE(run.exitCode, 1);
        const QStringList out = lines(run.out);
        QCOMPARE(out.size(), 5);
        QCOMPARE(
            out.at(0),
            QStringLiteral("saved      月亮代表我的心__邓丽君.MP3  (%1 bytes)").arg(catalogueMedia("kw001").size()));
        QCOMPARE(out.at(1),
                 QStringLiteral("saved      星晴__周杰伦.MP3  (%1 bytes)").arg(catalogueMedia("xm001").size()));
        QVERIFY2(out.at(2).startsWith(QStringLiteral("failed     QQ fault:media-404 (故障 by 替身, 128MP3): ")),
                 qPrintable(out.at(2)));
        QCOMPARE(untimedLine(out.at(4)), QStringLiteral("3 saved, 0 replaced, 0 skipped, 1 failed"));
        // The failure and the summary show on stderr too: `songdl batch list > log` still shows them.
        const QStringList err = lines(run.err);
        QCOMPARE(err.size(), 2);
        QCOMPARE(err.at(0), out.at(2));
        QCOMPARE(err.at(1), out.at(4));
        QDir::setCurrent(QStringLiteral("out/tracks"));
        QCOMPARE(filesHere(),
                 QStringList({QStringLiteral("大海__张雨生.MP3"), QStringLiteral("星晴__周杰伦.MP3"),
                              QStringLiteral("月亮代表我的心__邓丽君.MP3")}));
        QCOMPARE(contentsOf(QStringLiteral("月亮代表我的心__邓丽君.MP3")), catalogueMedia("kw001"));
        QCOMPARE(contentsOf(QStringLiteral("星晴__周杰伦.MP3")), catalogueMedia("xm001"));
        QCOMPARE(contentsOf(QStringLiteral("大海__张雨生.MP3")), catalogueMedia("kg001"));
    }

    // A line that cannot be used (an unknown library, bytes that are not UTF-8) is a failed
    // line that names it; the rest of the batch goes on, and the exit status is 1 at the end.
    void badLinesDoNotStopTheBatch()
    {
        const QByteArray gbk("\xc7\xe7\xcc\xec");  // 晴天 in GBK
        const QByteArray batch = "kw\t月亮代表我的心\nkq\t晴天\n" + gbk + "\n# \xd7\xa2\xca\xcd\nxm\t星晴\n";
        const Run run = songdl({"batch", "-", "-j", "1", "--no-tags"}, batch);
        QCOMPARE(run.exitCode, 1);
        const QString unknown = QStringLiteral("failed     line 2: unknown library \"kq\": use QQ 酷我 虾米 酷狗 百度 "
                                               "网易 or qq kw xm kg bd wy");
        const QString notUtf8 = QStringLiteral("failed     line 3 is not UTF-8; save the list as UTF-8");
        const QStringList out = lines(run.out);
        QCOMPARE(out.size(), 5);
        // Said as the lines are read, ahead of the tracks they come between.
        QCOMPARE(out.at(0), unknown);
        QCOMPARE(out.at(1), notUtf8);
        QCOMPARE(
            out.at(2),
            QStringLiteral("saved      月亮代表我的心__邓丽君.MP3  (%1 bytes)").arg(catalogueMedia("kw001").size()));
        QCOMPARE(out.at(3),
                 QStringLiteral("saved      星晴__周杰伦.MP3  (%1 bytes)").arg(catalogueMedia("xm001").size()));
        QCOMPARE(untimedLine(out.at(4)), QStringLiteral("2 saved, 0 replaced, 0 skipped, 2 failed"));
        QCOMPARE(lines(run.err).mid(0, 2), QStringList({unknown, notUtf8}));
        QCOMPARE(filesHere(),
                 QStringList({QStringLiteral("星晴__周杰伦.MP3"), QStringLiteral("月亮代表我的心__邓丽君.MP3")}));
    }

    // --json: a bad line is a failed event with its line number and cause.
    void badLineInJson()
    {
        const Run run = songdl({"batch", "-", "--json", "--no-tags"}, "kq\t晴天\n\xc7\xe7\n");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QByteArray());
        const QList<QJsonObject> objects = jsonLines(run.out);
        QCOMPARE(objects.size(), 3);
        QCOMPARE(objects.at(0).value("event").toString(), QStringLiteral("failed"));
        QCOMPARE(objects.at(0).value("line").toInt(), 1);
        QCOMPARE(objects.at(0).value("cause").toString(), QStringLiteral("unknown-library"));
        QCOMPARE(objects.at(1).value("line").toInt(), 2);
        QCOMPARE(objects.at(1).value("cause").toString(), QStringLiteral("not-utf8"));
        QCOMPARE(objects.at(1).value("reason").toString(),
                 QStringLiteral("line 2 is not UTF-8; save the list as UTF-8"));
        QCOMPARE(untimed(objects.at(2)), summary(0, 0, 2, 0, false));
    }

    // A whole list saved in GBK: every line with Chinese in it is named; nothing is asked for.
    void listInGbk()
    {
        const QByteArray batch("\xd4\xc2\xc1\xc1\r\nkw\t\xb4\xf3\xba\xa3\r\n");  // 月亮, 大海
        const Run run = songdl({"batch", "-", "--no-tags"}, batch);
        QCOMPARE(run.exitCode, 1);
        const QStringList out = lines(run.out);
        QCOMPARE(out.mid(0, 2),
                 QStringList({QStringLiteral("failed     line 1 is not UTF-8; save the list as UTF-8"),
                              QStringLiteral("failed     line 2 is not UTF-8; save the list as UTF-8")}));
        QCOMPARE(untimedLine(out.value(2)), QStringLiteral("0 saved, 0 replaced, 0 skipped, 2 failed"));
        QCOMPARE(mediaTargets(), QStringList());
    }

    // -q prints the failures and nothing else, on both streams.
    void quietPrintsFailuresOnly()
    {
        const Run run = songdl({"batch", "-", "-q", "-j", "1", "--no-tags"}, "kw\t月亮代表我的心\nfault:media-404\n");
        QCOMPARE(run.exitCode, 1);
        const QStringList out = lines(run.out);
        QCOMPARE(out.size(), 1);
        QVERIFY2(out.at(0).startsWith(QStringLiteral("failed     QQ fault:media-404 (故障 by 替身, 128MP3): ")),
                 qPrintable(out.at(0)));
        QCOMPARE(lines(run.err), out);
        QCOMPARE(contentsOf(QStringLiteral("月亮代表我的心__邓丽君.MP3")), catalogueMedia("kw001"));

        const Run good = songdl({"get", "月亮代表我的心", "-l", "kw", "-q", "--no-tags"});
        QCOMPARE(good.exitCode, 0);
        QCOMPARE(good.out, QByteArray());
        QCOMPARE(good.err, QByteArray());
    }

    // Where standard output and standard error are one (one file, one terminal), a failure
    // shows once.
    void failureOnceWhereStreamsAreOne()
    {
        const Run run = shell(QStringLiteral("\"$SONGDL\" get fault:media-404 --no-tags >both.log 2>&1; echo $?"));
        QCOMPARE(run.out, QByteArray("1\n"));
        // Counted, not compared whole: Qt may add a warning of its own on stderr.
        const QString both = QString::fromUtf8(contentsOf(QStringLiteral("both.log")));
        QCOMPARE(both.count(QStringLiteral("failed     QQ fault:media-404 #0 ")), 1);
        QCOMPARE(both.count(QStringLiteral("0 saved, 0 replaced, 0 skipped, 1 failed")), 1);

        QProcess terminal;
        onTerminal(terminal, {"get", "fault:media-404", "--no-tags"}, QStringLiteral("dumb"));
        const Run shown = finish(terminal);
        QCOMPARE(shown.exitCode, 1);
        QCOMPARE(QString::fromUtf8(shown.out).count(QStringLiteral("failed     QQ fault:media-404 #0 ")), 1);
        QCOMPARE(QString::fromUtf8(shown.out).count(QStringLiteral("0 saved, 0 replaced, 0 skipped, 1 failed")), 1);
    }

    // -v logs each exchange and the failed step on stderr; stdout stays the same JSON lines.
    void verboseLogsOnStderr()
    {
        const QByteArray batch = "QQ\tfault:media-404\nkg\t大海\n";
        const Run plain = songdl({"batch", "-", "--json", "-j", "1", "-o", "quiet-run"}, batch);
        const Run verbose = songdl({"batch", "-", "--json", "-j", "1", "-o", "logged-run", "-v"}, batch);
        QCOMPARE(plain.exitCode, 1);
        QCOMPARE(verbose.exitCode, 1);
        QVERIFY2(!plain.err.contains("songdl."), plain.err.constData());  // off unless asked for
        const QStringList out = lines(verbose.out);
        QCOMPARE(jsonLines(verbose.out).size(), out.size());
        // The same events but for the summary's run time.
        const QRegularExpression seconds(QStringLiteral("\"seconds\":[0-9.e+-]+"));
        QCOMPARE(QString::fromUtf8(verbose.out)
                     .replace(QStringLiteral("logged-run"), QStringLiteral("quiet-run"))
                     .replace(seconds, QStringLiteral("\"seconds\":0")),
                 QString::fromUtf8(plain.out).replace(seconds, QStringLiteral("\"seconds\":0")));

        const QStringList err = lines(verbose.err);
        const QString failed = QStringLiteral("songdl.download: track qq/fault.media-404 128MP3 failed at media: "
                                              "the media host 127.0.0.1:");
        QVERIFY2(std::any_of(err.begin(), err.end(),
                             [&failed](const QString& line) {
                                 return line.startsWith(failed)
                                     && line.endsWith(QLatin1String(" answered 404 Not Found"));
                             }),
                 verbose.err.constData());
        const QString service =
            QStringLiteral("songdl.exchange: POST http://%1/music/api.php: status 200, ").arg(standin_.serviceHost);
        QVERIFY2(std::count_if(err.begin(), err.end(), [&](const QString& line) { return line.startsWith(service); })
                     == 4,
                 verbose.err.constData());
    }

    // Rows of one search, in another format: a row whose song lacks it fails, one past the list too.
    void getRows()
    {
        const Run run =
            songdl({"get", "月", "-l", "kw", "-n", "0-2,9", "-f", "320MP3", "-j", "1", "--json", "--no-tags"});
        QCOMPARE(run.exitCode, 1);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out),
                 QStringList({QStringLiteral("saved 月亮代表我的心__邓丽君.MP3"), QStringLiteral("failed "),
                              QStringLiteral("saved 月亮之上__玲花曾毅.MP3"), QStringLiteral("failed ")}));
        QCOMPARE(out.at(1).value("row").toInt(), 1);
        QCOMPARE(out.at(3).value("reason").toString(), QStringLiteral("the search listed 3 songs, rows 0 to 2"));
        QCOMPARE(untimed(out.last()),
                 summary(2, 0, 2, 0, false,
                         catalogueMedia("kw001", "320MP3").size() + catalogueMedia("kw006", "320MP3").size()));
        QCOMPARE(contentsOf(QStringLiteral("月亮之上__玲花曾毅.MP3")), catalogueMedia("kw006", "320MP3"));
        QCOMPARE(out.at(0).value("bytes").toInteger(), catalogueMedia("kw001", "320MP3").size());
    }

    // A slow track (eight pieces 0.4 s apart) and three quick ones: with -j 2 the quick ones
    // are all saved while the slow one runs; with -j 1 they wait for it.
    void parallelSaves_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<QStringList>("order");
        const QStringList quick{QStringLiteral("saved sized a__替身.MP3"), QStringLiteral("saved sized b__替身.MP3"),
                                QStringLiteral("saved sized c__替身.MP3")};
        const QString slow = QStringLiteral("saved 故障__替身.MP3");
        QTest::newRow("one at a time") << QStringLiteral("1") << QStringList(QStringList{slow} + quick);
        QTest::newRow("two at once") << QStringLiteral("2") << QStringList(quick + QStringList{slow});
    }

    void parallelSaves()
    {
        QFETCH(QString, jobs);
        QFETCH(QStringList, order);
        const QByteArray batch = "fault:media-trickle\nsized:1048576:a\nsized:1048576:b\nsized:1048576:c\n";
        const Run run = songdl({"batch", "-", "-j", jobs, "--json"}, batch);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(events(jsonLines(run.out)), order);
        for (const char* tag : {"a", "b", "c"})
            QCOMPARE(contentsOf(QStringLiteral("sized %1__替身.MP3").arg(QLatin1String(tag))), sizedMedia(1048576));
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")),
                 QByteArray::fromStdString(mediaBytes("fault.media-trickle", "128MP3")));
    }

    // A track whose file is already there is left as it is, without a media request, unless
    // --force-overwrites (or force_overwrites in [songdl]) asks for it again; of the two
    // options the one given last wins, and the command line beats the settings.
    void existingTrack_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept by default") << QStringList() << QByteArray() << true;
        QTest::newRow("kept with --skip-existing") << QStringList{"--skip-existing"} << QByteArray() << true;
        QTest::newRow("replaced with --force-overwrites") << QStringList{"--force-overwrites"} << QByteArray() << false;
        QTest::newRow("--skip-existing given last")
            << QStringList{"--force-overwrites", "--skip-existing"} << QByteArray() << true;
        QTest::newRow("--force-overwrites given last")
            << QStringList{"--skip-existing", "--force-overwrites"} << QByteArray() << false;
        QTest::newRow("replaced by the settings")
            << QStringList() << QByteArray("[songdl]\nforce_overwrites = yes\n") << false;
        QTest::newRow("kept by the settings")
            << QStringList() << QByteArray("[songdl]\nforce_overwrites = false\n") << true;
        QTest::newRow("the command line beats the settings")
            << QStringList{"--skip-existing"} << QByteArray("[songdl]\nforce_overwrites = true\n") << true;
    }

    void existingTrack()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, settings);
        QFETCH(bool, kept);
        const QString name = QStringLiteral("月亮代表我的心__邓丽君.MP3");
        QVERIFY(writeFile(name, "old track"));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(setModified(name, before));
        const QStringList arguments = QStringList{"get", "月亮代表我的心", "-l", "kw", "--json", "--no-tags"} + options;
        const Run run = settings.isEmpty() ? songdl(arguments) : withSettingsFile(settings, arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out), QStringList{(kept ? QStringLiteral("skipped ") : QStringLiteral("saved ")) + name});
        QCOMPARE(out.value(0).value("replaced").toBool(), !kept);
        QCOMPARE(out.value(0).value("file").toString(), QDir::current().filePath(name));
        if (kept)
            QCOMPARE(out.value(0).value("reason").toString(), QStringLiteral("exists"));
        QCOMPARE(untimed(out.value(1)),
                 kept ? summary(0, 1, 0, 0, false) : summary(0, 0, 0, 0, false, catalogueMedia("kw001").size(), 1));
        QCOMPARE(contentsOf(name), kept ? QByteArray("old track") : catalogueMedia("kw001"));
        QCOMPARE(QFileInfo(name).lastModified() == before, kept);
        QCOMPARE(filesHere(), QStringList{name});
        QCOMPARE(mediaTargets(), kept ? QStringList() : QStringList{QStringLiteral("/media/kw001/128MP3")});
    }

    // The same batch again after it ended: every track is there, none is fetched again, each
    // line says so, and the files keep their bytes and times.
    void rerunLeavesFinishedTracks()
    {
        const QByteArray batch = "sized:2048:a\nsized:4096:b\nkw\t月亮之上\nsized:1024:c\n";
        const Run first = songdl({"batch", "-", "-o", "big", "--no-tags"}, batch);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(mediaTargets().size(), 4);
        const QStringList names{QStringLiteral("sized a__替身.MP3"), QStringLiteral("sized b__替身.MP3"),
                                QStringLiteral("月亮之上__玲花曾毅.MP3"), QStringLiteral("sized c__替身.MP3")};
        const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
        QList<QByteArray> bytes;
        for (const QString& name : names) {
            bytes << contentsOf(QStringLiteral("big/") + name);
            QVERIFY(setModified(QStringLiteral("big/") + name, before));
        }
        const qsizetype mediaBefore = mediaTargets().size();
        const Run again = songdl({"batch", "-", "-o", "big", "--no-tags", "-j", "1"}, batch);
        QCOMPARE(again.exitCode, 0);
        const QStringList out = lines(again.out);
        QCOMPARE(out.size(), 5);
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(out.at(i), QStringLiteral("skipped    %1  (already there)").arg(names.at(i)));
            QCOMPARE(contentsOf(QStringLiteral("big/") + names.at(i)), bytes.at(i));
            QCOMPARE(QFileInfo(QStringLiteral("big/") + names.at(i)).lastModified(), before);
        }
        QCOMPARE(untimedLine(out.at(4)), QStringLiteral("0 saved, 0 replaced, 4 skipped, 0 failed"));
        QCOMPARE(mediaTargets().size(), mediaBefore);
    }

    // The same song twice at once (by label and by key): fetched once, the other a duplicate.
    void duplicateNames()
    {
        const Run run = songdl({"batch", "-", "--json", "--no-tags"}, "酷我\t月亮代表我的心\nkw\t月亮代表我的心\n");
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out),
                 QStringList({QStringLiteral("saved 月亮代表我的心__邓丽君.MP3"),
                              QStringLiteral("skipped 月亮代表我的心__邓丽君.MP3")}));
        const QJsonObject duplicate = out.at(1);
        QCOMPARE(duplicate.value("query").toString(), QStringLiteral("月亮代表我的心"));
        QCOMPARE(duplicate.value("reason").toString(), QStringLiteral("duplicate"));
        QCOMPARE(duplicate.value("of").toString(), QStringLiteral("月亮代表我的心"));
        QCOMPARE(mediaTargets(), QStringList{QStringLiteral("/media/kw001/128MP3")});
        QCOMPARE(contentsOf(QStringLiteral("月亮代表我的心__邓丽君.MP3")), catalogueMedia("kw001"));
    }

    // A stop signal in the middle of a transfer that has stalled, replacing a track already
    // there: the program ends at once, nothing is left, and that track stays as it was.
    void stopSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
        QTest::newRow("SIGQUIT") << int(SIGQUIT) << 131;
    }

    void stopSignal()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFile old(QStringLiteral("故障__替身.MP3"));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old track") == 9);
        old.close();
        QProcess process;
        prepare(process,
                {QStringLiteral("batch"), QStringLiteral("-"), QStringLiteral("--json"),
                 QStringLiteral("--force-overwrites")},
                environment(standin_.serviceHost, kToken));
        process.start();
        process.write("fault:media-stall\nsized:1024:a\n");
        process.closeWriteChannel();
        const QString stalled = QStringLiteral("/raw/stall/fault.media-stall/128MP3");
        QTRY_VERIFY_WITH_TIMEOUT(mediaTargets().contains(stalled), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("sized a__替身.MP3")), 20'000);
        // The stalled transfer has its first half in the track file.
        QTRY_VERIFY_WITH_TIMEOUT(writesPartialTrack(process.processId()), 20'000);
        ::kill(pid_t(process.processId()), signal);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(filesHere(), QStringList({QStringLiteral("sized a__替身.MP3"), QStringLiteral("故障__替身.MP3")}));
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")), QByteArray("old track"));
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out), QStringList({QStringLiteral("saved sized a__替身.MP3"), QStringLiteral("stopped ")}));
        QCOMPARE(out.last().value("interrupted").toBool(), true);
    }

    // After a stop, --json gives an event to each track that had begun; the tracks not begun
    // yet (behind a stalled one, or all of get's rows during its search) are counted only.
    void stopCountsTracksNotBegun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("waitFor");  // request targets
        QTest::addColumn<int>("stopped");
        QTest::addColumn<int>("notStarted");
        QTest::newRow("batch behind a stalled track")
            << QStringList{"batch", "-", "--json", "-j", "1"}
            << QByteArray("fault:media-stall\nsized:1024:a\nsized:1024:b\n")
            << QStringList{QStringLiteral("/raw/stall/fault.media-stall/128MP3")} << 1 << 2;
        QTest::newRow("get during its search")
            << QStringList{"get", "fault:search-stall", "-n", "0-2", "--json"} << QByteArray()
            << QStringList{QStringLiteral("/music/api.php?search=qq")} << 0 << 3;
    }

    void stopCountsTracksNotBegun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, waitFor);
        QFETCH(int, stopped);
        QFETCH(int, notStarted);
        QProcess process;
        prepare(process, arguments, environment(standin_.serviceHost, kToken));
        process.start();
        process.write(input);
        process.closeWriteChannel();
        const auto targets = [this] {
            QStringList seen;
            for (const QJsonObject& request : requests())
                seen << request.value("target").toString();
            return seen;
        };
        QTRY_VERIFY_WITH_TIMEOUT(targets().contains(waitFor.first()), 20'000);
        // A stalled track is under way: its first half is in the track file.
        if (waitFor.first().startsWith(QLatin1String("/raw/")))
            QTRY_VERIFY_WITH_TIMEOUT(writesPartialTrack(process.processId()), 20'000);
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 130);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out), QStringList(stopped, QStringLiteral("stopped ")));
        QCOMPARE(untimed(out.last()), summary(0, 0, 0, stopped, true, 0, 0, notStarted));
        QCOMPARE(filesHere(), QStringList());
        QVERIFY(mediaTargets().size() <= 1);
    }

    // Ctrl-C in a long batch: a line for each track that had begun (the three stalled ones and
    // those that had ended), none for the lines read ahead, and a summary that counts each kind
    // and says how to go on. Text and JSON say the same.
    void stopInLongBatch_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << false;
        QTest::newRow("json") << true;
    }

    void stopInLongBatch()
    {
        QFETCH(bool, json);
        QVERIFY(writeFile(QStringLiteral("sized a__替身.MP3"), "kept"));
        QByteArray batch = "sized:1024:a\nsized:2048:b\nfault:search-empty\n";
        batch += QByteArray("fault:search-stall\n").repeated(3);
        for (int i = 0; i < 194; ++i)
            batch += "sized:64:n" + QByteArray::number(i) + '\n';
        QCOMPARE(batch.count('\n'), 200);
        QProcess process;
        QStringList arguments{"batch", "-", "-j", "3", "--no-tags"};
        if (json)
            arguments << QStringLiteral("--json");
        prepare(process, arguments, environment(standin_.serviceHost, kToken));
        process.start();
        process.write(batch);
        process.closeWriteChannel();
        const auto stalled = [this] {
            int searches = 0;
            for (const QJsonObject& request : requests())
                searches += request.value("body").toString().contains(QLatin1String("search-stall")) ? 1 : 0;
            return searches;
        };
        QTRY_COMPARE_WITH_TIMEOUT(stalled(), 3, 20'000);
        // The read-ahead refills from the event loop once the stalled tracks have begun.
        QTest::qWait(300);
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 130);
        QCOMPARE(filesHere(), QStringList({QStringLiteral("sized a__替身.MP3"), QStringLiteral("sized b__替身.MP3")}));
        QCOMPARE(contentsOf(QStringLiteral("sized a__替身.MP3")), QByteArray("kept"));
        const QStringList out = lines(run.out);
        QVERIFY2(out.size() <= 12, run.out.constData());
        if (json) {
            const QList<QJsonObject> objects = jsonLines(run.out);
            QCOMPARE(objects.size(), 7);
            QStringList seen = events(objects.mid(0, 3));
            seen.sort();
            QCOMPARE(seen,
                     QStringList({QStringLiteral("failed "), QStringLiteral("saved sized b__替身.MP3"),
                                  QStringLiteral("skipped sized a__替身.MP3")}));
            QCOMPARE(events(objects.mid(3, 3)), QStringList(3, QStringLiteral("stopped ")));
            QCOMPARE(untimed(objects.last()), summary(1, 1, 1, 3, true, 2048, 0, 64));
            return;
        }
        QCOMPARE(out.size(), 8);
        QStringList ended = out.mid(0, 3);
        ended.sort();
        QCOMPARE(
            ended,
            QStringList({QStringLiteral("failed     QQ fault:search-empty (128MP3): the service's answer is not JSON"),
                         QStringLiteral("saved      sized b__替身.MP3  (2048 bytes)"),
                         QStringLiteral("skipped    sized a__替身.MP3  (already there)")}));
        QCOMPARE(out.mid(3, 3), QStringList(3, QStringLiteral("stopped    fault:search-stall")));
        QCOMPARE(
            untimedLine(out.at(6)),
            QStringLiteral("Interrupted: 1 saved, 0 replaced, 1 already there, 1 failed, 3 stopped, 64 not started"));
        QCOMPARE(out.at(7),
                 QStringLiteral("The same command goes on from here: the tracks already there are left as they are."));
    }

    // A stop before the batch gave a single line: the loop already runs, the program ends
    // with the signal's status and its summary.
    void stopBeforeAnyLine()
    {
        QProcess process;
        prepare(process, {"batch", "-", "--json"}, environment(standin_.serviceHost, kToken));
        process.start();
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(process.processId(), SIGINT), 20'000);
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 130);
        QCOMPARE(jsonLines(run.out).size(), 1);
        QCOMPARE(untimed(jsonLines(run.out).value(0)), summary(0, 0, 0, 0, true));
        QCOMPARE(requests().size(), 0);
    }

    // A batch is fetched as its lines come: each track is saved before the next line is written.
    void slowProducerSeesTracksStart()
    {
        QProcess process;
        prepare(process, {"batch", "-", "--json"}, environment(standin_.serviceHost, kToken));
        process.start();
        process.write("sized:1024:a\n");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("sized a__替身.MP3")), 20'000);
        process.write("# a comment, then the last line without its end\nsized:1024:b");
        process.closeWriteChannel();
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(events(jsonLines(run.out)),
                 QStringList({QStringLiteral("saved sized a__替身.MP3"), QStringLiteral("saved sized b__替身.MP3")}));
        QCOMPARE(contentsOf(QStringLiteral("sized b__替身.MP3")), sizedMedia(1024));
    }

    // Endless input (yes) behind a stalled search: songdl reads a bounded number of lines
    // ahead and its memory stays where it is; a stop counts each line read.
    void endlessInputStaysBounded()
    {
        QProcess yes;
        QProcess process;
        yes.setStandardOutputProcess(&process);
        yes.start(QStringLiteral("yes"), {QStringLiteral("fault:search-stall")});
        prepare(process, {"batch", "-", "--json", "-j", "1"}, environment(standin_.serviceHost, kToken));
        process.start();
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() == 1, 20'000);
        // songdl reads ahead as far as it will, and then its memory stays where it is.
        const QString grown = memoryGrowth(process.processId());
        QVERIFY2(grown.isEmpty(), qPrintable(grown));
        QCOMPARE(requests().size(), 1);  // -j 1: one search, stalled
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finish(process);
        yes.kill();
        yes.waitForFinished();
        QCOMPARE(run.exitCode, 130);
        const QList<QJsonObject> out = jsonLines(run.out);
        // The one search under way is listed; the lines read ahead are counted.
        QCOMPARE(events(out), QStringList{QStringLiteral("stopped ")});
        QCOMPARE(out.last().value("stopped").toInt(), 1);
        const int notStarted = out.last().value("not_started").toInt();
        QVERIFY2(notStarted >= 1 && notStarted <= 100, qPrintable(QString::number(notStarted)));
    }

    // Two names that differ only in lone surrogates are one file (both become U+FFFD): one
    // track saves it and names it as it is on disk, the other is its duplicate.
    void sameBytesSameFile_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::newRow("surrogates one at a time") << QStringLiteral("1");
        QTest::newRow("surrogates at once") << QStringLiteral("2");
    }

    void sameBytesSameFile()
    {
        QFETCH(QString, jobs);
        const QList<QByteArray> media{"the first track", "the second track"};
        const auto server =
            ownService({{"a", "甲", details(R"(故障\udfb5)", 0), RawServer::answer(200, "the first track")},
                        {"b", "乙", details(R"(故障\udfb6)", 1), RawServer::answer(200, "the second track")}});
        const Run run = songdl({"get", "x", "-n", "0,1", "-j", jobs, "--json"}, {},
                               environment(QString::fromStdString(server->origin()), kToken));
        QCOMPARE(run.exitCode, 0);
        const QString name = QStringLiteral("故障\uFFFD__替身.MP3");
        const QList<QJsonObject> out = jsonLines(run.out);
        // The earlier row has the name, whichever was named first.
        QCOMPARE(events(out), QStringList({QStringLiteral("saved ") + name, QStringLiteral("skipped ") + name}));
        for (const QJsonObject& event : out.mid(0, 2))
            QCOMPARE(event.value("file").toString(), QDir::current().filePath(name));
        QCOMPARE(out.at(0).value("row").toInt(), 0);
        QCOMPARE(out.at(1).value("of").toString(), QStringLiteral("x #0"));
        QCOMPARE(filesHere(), QStringList{name});
        QCOMPARE(contentsOf(name), media.at(0));
        QCOMPARE(mediaRequests(*server), 1);
    }

    // A track whose name an earlier track of the run had, which then failed, is tried itself.
    void duplicateOfAFailureIsTried_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<QByteArray>("batch");
        QTest::addColumn<QStringList>("outcome");  // sorted
        QTest::newRow("failed then saved")
            << QStringLiteral("1") << QByteArray("fault:media-404\nfault:media-trickle\n")
            << QStringList({QStringLiteral("failed "), QStringLiteral("saved 故障__替身.MP3")});
        QTest::newRow("both fail at once") << QStringLiteral("2") << QByteArray("fault:media-404\nfault:media-404\n")
                                           << QStringList({QStringLiteral("failed "), QStringLiteral("failed ")});
    }

    void duplicateOfAFailureIsTried()
    {
        QFETCH(QString, jobs);
        QFETCH(QByteArray, batch);
        QFETCH(QStringList, outcome);
        const Run run = songdl({"batch", "-", "-j", jobs, "--json"}, batch);
        QCOMPARE(run.exitCode, 1);
        QList<QJsonObject> out = jsonLines(run.out);
        // A loaded machine may have the slow track reconnect: its retrying event is no outcome.
        out.removeIf([](const QJsonObject& event) { return event.value("event") == QLatin1String("retrying"); });
        QStringList seen = events(out);
        seen.sort();
        QCOMPARE(seen, outcome);
        QCOMPARE(out.last().value("skipped").toInt(), 0);
        QCOMPARE(mediaTargets().size(), 2);
    }

    // A folder whose name is not UTF-8, given with -o or the current one: the track is saved
    // in that very folder, and no other folder is made.
    void folderNotInUtf8_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("folder");
        QTest::newRow("given with -o") << QStringLiteral(
            R"sh(exec "$SONGDL" get 月亮代表我的心 -l kw --json --no-tags -o "$(printf 'o\377\376')")sh")
                                       << QByteArray("o\xff\xfe");
        QTest::newRow("the current folder") << QStringLiteral(
            R"sh(d="$(printf 'caf\351')" && mkdir "$d" && cd "$d" && exec "$SONGDL" get 月亮代表我的心 -l kw --json --no-tags)sh")
                                            << QByteArray("caf\xe9");
    }

    void folderNotInUtf8()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, folder);
        const Run run = shell(script);
        QCOMPARE(run.exitCode, 0);
        const QString name = QStringLiteral("月亮代表我的心__邓丽君.MP3");
        const QByteArray track = folder + '/' + name.toUtf8();
        QCOMPARE(contentsAt(track), catalogueMedia("kw001"));
        QCOMPARE(namesHere(), QList<QByteArray>{folder});  // no other folder
        // Qt could not remove them with the test's folder.
        QVERIFY(::unlink(track.constData()) == 0 && ::rmdir(folder.constData()) == 0);
        const QJsonObject saved = jsonLines(run.out).value(0);
        QCOMPARE(saved.value("event").toString(), QStringLiteral("saved"));
        QCOMPARE(saved.value("file").toString(),
                 QDir::current().filePath(QString::fromUtf8(folder)) + QLatin1Char('/') + name);
    }

    // A file-size limit fails the one track that passes it; the run goes on to its summary.
    void fileSizeLimit()
    {
        const Run run = shell(QStringLiteral(R"(ulimit -f 1024 && exec "$SONGDL" batch - -j 1)"),
                              "sized:1048576:big\nsized:1024:small\n");
        QCOMPARE(run.exitCode, 1);
        const QStringList out = lines(run.out);
        QCOMPARE(out.mid(0, 2),
                 QStringList({QStringLiteral("failed     QQ sized:1048576:big (sized big by 替身, 128MP3): the file is "
                                             "too large for this system"),
                              QStringLiteral("saved      sized small__替身.MP3  (1024 bytes)")}));
        QCOMPARE(out.size(), 3);
        QVERIFY2(out.at(2).startsWith(QStringLiteral("1 saved, 0 replaced, 0 skipped, 1 failed; 1 KiB in 0:")),
                 qPrintable(out.at(2)));
        QCOMPARE(filesHere(), QStringList{QStringLiteral("sized small__替身.MP3")});
    }

    // Output that cannot be written fails the run, and nothing more is fetched.
    void outputThatFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("errors");  // stderr on the full disk, else stdout
        QTest::addColumn<int>("media");    // media requests made
        QTest::newRow("search table") << QStringList{"search", "晴天"} << QByteArray() << false << 0;
        QTest::newRow("search json") << QStringList{"search", "爱", "--json"} << QByteArray() << false << 0;
        QTest::newRow("get json") << QStringList{"get", "月亮代表我的心", "-l", "kw", "--json"} << QByteArray() << false
                                  << 1;
        QTest::newRow("batch lines") << QStringList{"batch", "-", "-j", "1"}
                                     << QByteArray("sized:1024:a\nsized:1024:b\nsized:1024:c\n") << false << 1;
        QTest::newRow("verbose log") << QStringList{"get", "月亮代表我的心", "-l", "kw", "-v"} << QByteArray() << true
                                     << 0;
    }

    void outputThatFails()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(bool, errors);
        QFETCH(int, media);
        const Run run = toFullDisk(arguments, input, errors);
        QCOMPARE(run.exitCode, 1);
        if (!errors)
            QCOMPARE(run.err, QByteArray("songdl: Cannot write to standard output: No space left on device.\n"));
        QCOMPARE(mediaTargets().size(), media);
    }

    // A reader that has gone (`songdl ... | head -1`) stops the run as SIGPIPE would, quietly:
    // no line about it, the track under way stopped and not left under its name.
    void closedOutputIsAStop_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("search json") << QStringList{"search", "爱", "--json"} << QByteArray() << QStringList();
        QTest::newRow("search table") << QStringList{"search", "晴天"} << QByteArray() << QStringList();
        // Its one track is saved before its first line is written.
        QTest::newRow("get json") << QStringList{"get", "月亮代表我的心", "-l", "kw", "--json"} << QByteArray()
                                  << QStringList{QStringLiteral("月亮代表我的心__邓丽君.MP3")};
        QTest::newRow("batch lines, one stalled")
            << QStringList{"batch", "-", "-j", "2"} << QByteArray("fault:media-stall\nsized:1024:a\n")
            << QStringList{QStringLiteral("sized a__替身.MP3")};
        QTest::newRow("batch json, one stalled")
            << QStringList{"batch", "-", "-j", "2", "--json"} << QByteArray("fault:media-stall\nsized:1024:a\n")
            << QStringList{QStringLiteral("sized a__替身.MP3")};
        QTest::newRow("help") << QStringList{"--help"} << QByteArray() << QStringList();
    }

    void closedOutputIsAStop()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, files);
        const Run run = toClosedPipe(arguments, input);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 141);
        QCOMPARE(filesHere(), files);
        // The stalled track was stopped, not fetched to its end after the output had gone.
        QVERIFY(mediaTargets().size() <= files.size() + 1);
    }

    // Text from outside never reaches the terminal raw: a song id and a reason phrase with
    // escape sequences in -v's log, C1 controls and direction overrides in JSON, a batch line
    // in its message.
    void outsideTextIsTerminalSafe()
    {
        const QString title = QStringLiteral("标题") + QChar(0x9b) + QStringLiteral("31m") + QChar(0x202e);
        const RawServer::Reply badReason{
            "HTTP/1.1 500 \x1b]0;owned\x07Gone\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
        const auto server = ownService({{"\x1b[31mred", title, badReason, {}}});
        const QProcessEnvironment env = environment(QString::fromStdString(server->origin()), kToken);
        const Run get = songdl({"get", "x", "-v", "--json"}, {}, env);
        QCOMPARE(get.exitCode, 1);
        QVERIFY2(!get.err.contains('\x1b') && !get.err.contains('\x07'), get.err.constData());
        QVERIFY2(get.err.contains("songdl.download: track qq/ [31mred 128MP3 failed at details"), get.err.constData());
        QVERIFY2(get.err.contains(" ]0;owned Gone"), get.err.constData());

        const Run search = songdl({"search", "x", "--json"}, {}, env);
        QCOMPARE(search.exitCode, 0);
        QVERIFY2(!search.out.contains("\xc2\x9b") && !search.out.contains("\xe2\x80\xae"), search.out.constData());
        QCOMPARE(jsonLines(search.out).value(0).value("title").toString(), title);
        QCOMPARE(jsonLines(search.out).value(0).value("id").toString(), QStringLiteral("\x1b[31mred"));

        const Run batch = songdl({"batch", "-"}, "\x1b[2J\xc2\x9b\tb\n");
        QCOMPARE(batch.exitCode, 1);
        QCOMPARE(lines(batch.err).value(0),
                 QStringLiteral("failed     line 1: unknown library \" [2J \": use QQ 酷我 "
                                "虾米 酷狗 百度 网易 or qq kw xm kg bd wy"));
    }

    // On a terminal the running track is redrawn in place; through a pipe there is not one
    // escape code, only a line per track and the summary.
    void progressDisplay()
    {
        QElapsedTimer clock;
        clock.start();
        QProcess terminal;
        onTerminal(terminal, {"batch", "-", "-o", "live"}, QStringLiteral("xterm"));
        terminal.write("fault:media-trickle\n");
        terminal.closeWriteChannel();
        const Run live = finish(terminal);
        const qint64 elapsedMs = clock.elapsed();
        QCOMPARE(live.exitCode, 0);
        const QString shown = QString::fromUtf8(live.out);
        // Each drawing ends in the line of the whole run; at most ten a second (and the first).
        const qsizetype drawings = shown.count(QRegularExpression(QStringLiteral("\\[\\d+/1\\] ")));
        QVERIFY2(drawings >= 3 && drawings <= 1 + elapsedMs / 100, qPrintable(QString::number(drawings)));
        QVERIFY2(shown.contains(QStringLiteral("故障__替身.MP3  ")) && shown.contains(QLatin1Char('%')),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("[0/1] 0 saved, 0 skipped, 0 failed")), qPrintable(shown));
        QVERIFY2(shown.contains(
                     // After the last line, or after the erased block when one was drawn since.
                     QRegularExpression(
                         QStringLiteral("(\n|\x1b\\[J)1 saved, 0 replaced, 0 skipped, 0 failed; [^\n]*\r\n$"))),
                 qPrintable(shown));

        const Run piped = songdl({"batch", "-", "-o", "piped"}, "fault:media-trickle\n");
        QCOMPARE(piped.exitCode, 0);
        const QByteArray bytes = QByteArray::fromStdString(mediaBytes("fault.media-trickle", "128MP3"));
        const QStringList out = lines(piped.out);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0), QStringLiteral("saved      故障__替身.MP3  (%1 bytes)").arg(bytes.size()));
        QCOMPARE(untimedLine(out.at(1)), QStringLiteral("1 saved, 0 replaced, 0 skipped, 0 failed"));
    }

    void tagsByDefault_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("file");
        QTest::newRow("MP3") << QStringLiteral("128MP3") << QStringLiteral("月亮代表我的心__邓丽君.MP3");
        QTest::newRow("APE") << QStringLiteral("APE") << QStringLiteral("月亮代表我的心__邓丽君.APE");
        QTest::newRow("24AAC") << QStringLiteral("24AAC") << QStringLiteral("月亮代表我的心__邓丽君.ACC");
    }

    // A saved track carries the details' title and singer and the search row's album; the
    // audio is the media's, byte for byte, beside the tag.
    void tagsByDefault()
    {
        QFETCH(QString, format);
        QFETCH(QString, file);
        const Run run = songdl({"get", "月亮代表我的心", "-l", "kw", "-f", format, "--json"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject saved = jsonLines(run.out).value(0);
        QCOMPARE(saved.value("event").toString(), QStringLiteral("saved"));
        QCOMPARE(saved.value("tagged"), QJsonValue(true));
        QVERIFY(!saved.contains("tag_reason"));
        const QByteArray tagged = contentsOf(file);
        QCOMPARE(saved.value("bytes").toInteger(), tagged.size());
        {
            TagLib::FileRef ref(QFile::encodeName(file).constData());
            QVERIFY(!ref.isNull() && ref.tag());
            QCOMPARE(QString::fromStdString(ref.tag()->title().to8Bit(true)), QStringLiteral("月亮代表我的心"));
            QCOMPARE(QString::fromStdString(ref.tag()->artist().to8Bit(true)), QStringLiteral("邓丽君"));
            QCOMPARE(QString::fromStdString(ref.tag()->album().to8Bit(true)), QStringLiteral("淡淡幽情"));
        }
        const QByteArray media = catalogueMedia("kw001", format.toLatin1().constData());
        if (format == QLatin1String("128MP3")) {
            // One ID3v2 tag before the frames, nothing after them.
            QVERIFY(tagged.startsWith("ID3"));
            QVERIFY(tagged.endsWith(media));
        } else if (format == QLatin1String("APE")) {
            QVERIFY(tagged.startsWith(media));  // the APEv2 tag follows the stream
        } else {
            // The MP4 metadata goes into moov; mdat, the last box, holds the media's samples unchanged.
            const qsizetype mdat = media.indexOf("mdat") - 4;
            QVERIFY(mdat > 0);
            QVERIFY(tagged.endsWith(media.mid(mdat)));
        }
    }

    // The service's mark-up stays out of the tags; the file's name keeps its own rule.
    void tagsWithoutMarkUp()
    {
        const Run run = songdl({"get", "晴天"});
        QCOMPARE(run.exitCode, 0);
        // The name is the one the window gives: the characters a file name cannot hold removed.
        const QString file = QStringLiteral("晴天supLivesup__周杰伦.MP3");
        QCOMPARE(filesHere(), QStringList{file});
        TagLib::FileRef ref(QFile::encodeName(file).constData());
        QVERIFY(!ref.isNull() && ref.tag());
        QCOMPARE(QString::fromStdString(ref.tag()->title().to8Bit(true)), QStringLiteral("晴天 Live"));
        QCOMPARE(QString::fromStdString(ref.tag()->album().to8Bit(true)), QStringLiteral("魔天伦 世界巡回演唱会"));
    }

    // Every exchange, the service's and the media host's, goes through the proxy the
    // environment or the settings name, as curl would choose it.
    void proxyChosenAsCurlChooses_data()
    {
        QTest::addColumn<QStringList>("environment");  // NAME=VALUE, "PROXY" standing for the proxy's host:port
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("throughProxy");
        const QStringList get{QStringLiteral("get"), QStringLiteral("大海"), QStringLiteral("-l"),
                              QStringLiteral("kg")};
        QTest::newRow("http_proxy") << QStringList{"http_proxy=PROXY"} << get << true;
        QTest::newRow("http_proxy with scheme") << QStringList{"http_proxy=http://PROXY/"} << get << true;
        QTest::newRow("all_proxy") << QStringList{"all_proxy=PROXY"} << get << true;
        QTest::newRow("ALL_PROXY") << QStringList{"ALL_PROXY=PROXY"} << get << true;
        QTest::newRow("HTTP_PROXY is not read") << QStringList{"HTTP_PROXY=PROXY"} << get << false;
        QTest::newRow("https_proxy is for https") << QStringList{"https_proxy=PROXY"} << get << false;
        QTest::newRow("no_proxy names the host")
            << QStringList{"http_proxy=PROXY", "no_proxy=example.org, 127.0.0.1"} << get << false;
        QTest::newRow("no_proxy network") << QStringList{"http_proxy=PROXY", "NO_PROXY=127.0.0.0/8"} << get << false;
        QTest::newRow("no_proxy star") << QStringList{"http_proxy=PROXY", "no_proxy=*"} << get << false;
        QTest::newRow("no_proxy other host") << QStringList{"http_proxy=PROXY", "no_proxy=.example.org"} << get << true;
        QTest::newRow("--proxy over the environment")
            << QStringList{"http_proxy=127.0.0.1:1"} << get + QStringList{"--proxy", "PROXY"} << true;
        QTest::newRow("--proxy empty goes direct")
            << QStringList{"http_proxy=127.0.0.1:1"} << get + QStringList{"--proxy", ""} << false;
    }

    void proxyChosenAsCurlChooses()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(bool, throughProxy);
        const Proxy proxy = startProxy(home_.path());
        QVERIFY(!proxy.host.isEmpty());
        QProcessEnvironment env = this->environment(standin_.serviceHost, kToken);
        for (const QString& setting : environment) {
            const qsizetype equals = setting.indexOf(u'=');
            env.insert(setting.left(equals), setting.mid(equals + 1).replace(QLatin1String("PROXY"), proxy.host));
        }
        arguments.replaceInStrings(QStringLiteral("PROXY"), proxy.host);
        const Run run = songdl(arguments, {}, env);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesHere(), QStringList{QStringLiteral("大海__张雨生.MP3")});
        if (!throughProxy) {
            QCOMPARE(proxy.requests(), QStringList());
            return;
        }
        const QString service = QStringLiteral("http://") + standin_.serviceHost;
        QCOMPARE(proxy.requests(),
                 (QStringList{
                     QStringLiteral("POST %1/music/api.php?search=kg").arg(service),
                     QStringLiteral("POST %1/music/api.php?get_song=kg").arg(service),
                     QStringLiteral("GET %1/music/api.php?url=kg001&fmt=128MP3").arg(service),
                     QStringLiteral("GET http://%1/media/kg001/128MP3").arg(standin_.mediaHost),
                 }));
    }

    // The settings file's [songdl] proxy, and a proxy's own refusals in words.
    void proxySettingAndRefusals()
    {
        const Proxy proxy = startProxy(home_.path(), {QStringLiteral("--auth"), QStringLiteral("user:secret")});
        QVERIFY(!proxy.host.isEmpty());
        const QStringList get{QStringLiteral("get"), QStringLiteral("大海"), QStringLiteral("-l"),
                              QStringLiteral("kg")};

        const Run wanted = withSettingsFile("[songdl]\nproxy = " + proxy.host.toUtf8() + "\n", get);
        QCOMPARE(wanted.exitCode, 1);
        QCOMPARE(lines(wanted.out).value(0),
                 QStringLiteral("failed     酷狗 大海 #0 (128MP3): the proxy %1 wants a user name and password "
                                "(give them in its address: http://user:password@host:port)")
                     .arg(proxy.host));
        QCOMPARE(proxy.requests().size(), 1);

        const Run given = withSettingsFile("[songdl]\nproxy = http://user:secret@" + proxy.host.toUtf8() + "\n", get);
        QCOMPARE(given.exitCode, 0);
        // Qt sends the credentials once the proxy has asked for them: each of the four
        // exchanges reached it, some twice.
        QVERIFY(proxy.requests().size() >= 5);
        QCOMPARE(proxy.requests().last(), QStringLiteral("GET http://%1/media/kg001/128MP3").arg(standin_.mediaHost));

        const Run refused = songdl(get + QStringList{QStringLiteral("--proxy"), QStringLiteral("127.0.0.1:1")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(lines(refused.out)
                     .value(0)
                     .endsWith(QStringLiteral(
                         ": the proxy 127.0.0.1:1 could not be reached (check --proxy, the proxy setting or "
                         "http_proxy, https_proxy, all_proxy)")),
                 refused.out.constData());

        const Run unusable = songdl(get + QStringList{QStringLiteral("--proxy"), QStringLiteral("ftp://x")});
        QCOMPARE(unusable.exitCode, 2);
        QCOMPARE(unusable.err,
                 QByteArray("songdl: proxy: proxies of the scheme \"ftp\" are not supported (http, "
                            "socks5 and socks5h are)\n"));
    }

    // --no-tags and tags=false keep the bytes exactly as served.
    void noTags_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("--no-tags") << QStringList{QStringLiteral("--no-tags")} << QByteArray();
        QTest::newRow("tags=false") << QStringList() << QByteArray("[songdl]\ntags=false\n");
        QTest::newRow("--no-tags over tags=true")
            << QStringList{QStringLiteral("--no-tags")} << QByteArray("[songdl]\ntags=true\n");
        // The spellings the window's write_tags takes.
        QTest::newRow("tags=no") << QStringList() << QByteArray("[songdl]\ntags=no\n");
        QTest::newRow("tags=OFF") << QStringList() << QByteArray("[songdl]\ntags=OFF\n");
        QTest::newRow("tags=0") << QStringList() << QByteArray("[songdl]\ntags=0\n");
        QTest::newRow("Tags=False in [SongDL]") << QStringList() << QByteArray("[SongDL]\nTags=False\n");
    }

    void noTags()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        const QStringList get = QStringList{"get", "月亮代表我的心", "-l", "kw", "-f", "APE", "--json"} + arguments;
        const Run run = settings.isEmpty() ? songdl(get) : withSettingsFile(settings, get);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject saved = jsonLines(run.out).value(0);
        QCOMPARE(saved.value("tagged"), QJsonValue(false));
        QCOMPARE(saved.value("tag_reason").toString(), QStringLiteral("tags were not asked for"));
        QCOMPARE(contentsOf(QStringLiteral("月亮代表我的心__邓丽君.APE")), catalogueMedia("kw001", "APE"));
    }

    // A body that is not what its format says is saved as served, and said to be untagged.
    void bodyThatIsNotAudio()
    {
        const Run run = songdl({"batch", "-", "--json"}, "fault:media-redirect-raw\n");
        QCOMPARE(run.exitCode, 0);
        const QJsonObject saved = jsonLines(run.out).value(0);
        QCOMPARE(saved.value("event").toString(), QStringLiteral("saved"));
        QCOMPARE(saved.value("tagged"), QJsonValue(false));
        QVERIFY2(saved.value("tag_reason").toString().startsWith(QStringLiteral("the 128MP3 body is not MPEG audio")),
                 qPrintable(saved.value("tag_reason").toString()));
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")),
                 QByteArray::fromStdString(mediaBytes("fault.media-redirect-raw", "128MP3")));
    }

    // A tagged track that cannot be written whole (past a file-size limit the served body is
    // within) fails, and leaves no file: no track claims tags it has only half of.
    void taggedTrackPastTheLimit()
    {
        // dash counts ulimit -f in 512-byte blocks: 22528 bytes, the body (22151) fits, the tagged track not.
        QVERIFY(catalogueMedia("kw001").size() < 44 * 512);
        const Run run = shell(QStringLiteral(R"(ulimit -f 44 && exec "$SONGDL" get 月亮代表我的心 -l kw --json)"));
        QCOMPARE(run.exitCode, 1);
        const QJsonObject failed = jsonLines(run.out).value(0);
        QCOMPARE(failed.value("event").toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value("cause").toString(), QStringLiteral("file-too-large"));
        QCOMPARE(filesHere(), QStringList());
        const Run untagged =
            shell(QStringLiteral(R"(ulimit -f 44 && exec "$SONGDL" get 月亮代表我的心 -l kw --no-tags)"));
        QCOMPARE(untagged.exitCode, 0);
        QCOMPARE(contentsOf(QStringLiteral("月亮代表我的心__邓丽君.MP3")), catalogueMedia("kw001"));
    }

    // A failed event names the song, the format and the cause, beside the reason.
    void failedEvent()
    {
        const Run run = songdl({"get", "fault:media-404", "--json"});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject failed = jsonLines(run.out).value(0);
        QCOMPARE(failed.value("event").toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value("title").toString(), QStringLiteral("故障"));
        QCOMPARE(failed.value("singer").toString(), QStringLiteral("替身"));
        QCOMPARE(failed.value("id").toString(), QStringLiteral("fault.media-404"));
        QCOMPARE(failed.value("format").toString(), QStringLiteral("128MP3"));
        QCOMPARE(failed.value("cause").toString(), QStringLiteral("http-status"));
        QVERIFY2(failed.value("reason").toString().contains(QStringLiteral("404")),
                 qPrintable(failed.value("reason").toString()));

        // Before the details, the song is named by its id and the formats asked.
        const Run early = songdl({"get", "fault:details-notjson", "-f", "APE/128MP3", "--json"});
        const QJsonObject before = jsonLines(early.out).value(0);
        QCOMPARE(before.value("id").toString(), QStringLiteral("fault.details-notjson"));
        QCOMPARE(before.value("format").toString(), QStringLiteral("APE/128MP3"));
        QVERIFY(!before.contains("title") && !before.contains("singer"));
    }

    // -f with several formats takes, for each song, the first it offers, and says which;
    // formats and libraries are taken in any letter case.
    void fallbackFormats()
    {
        const Run run =
            songdl({"get", "月", "-l", "KW", "-n", "0-2", "-f", "ape/320Mp3", "-j", "1", "--json", "--no-tags"});
        QCOMPARE(run.exitCode, 1);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out),
                 QStringList({QStringLiteral("saved 月亮代表我的心__邓丽君.APE"), QStringLiteral("failed "),
                              QStringLiteral("saved 月亮之上__玲花曾毅.MP3")}));
        QCOMPARE(out.at(0).value("format").toString(), QStringLiteral("APE"));
        QCOMPARE(out.at(2).value("format").toString(), QStringLiteral("320MP3"));
        QCOMPARE(out.at(1).value("reason").toString(), QStringLiteral("no APE/320MP3 format; this song offers 128MP3"));
        QCOMPARE(contentsOf(QStringLiteral("月亮代表我的心__邓丽君.APE")), catalogueMedia("kw001", "APE"));
        QCOMPARE(contentsOf(QStringLiteral("月亮之上__玲花曾毅.MP3")), catalogueMedia("kw006", "320MP3"));
        QCOMPARE(mediaTargets(),
                 QStringList({QStringLiteral("/media/kw001/APE"), QStringLiteral("/media/kw006/320MP3")}));

        // The line names the format taken when there was a choice.
        const Run plain = songdl({"get", "月亮之上", "-l", "酷我", "-f", "APE/320MP3", "-o", "plain", "--no-tags"});
        QCOMPARE(plain.exitCode, 0);
        QCOMPARE(lines(plain.out).value(0),
                 QStringLiteral("saved      月亮之上__玲花曾毅.MP3  (320MP3, %1 bytes)")
                     .arg(catalogueMedia("kw006", "320MP3").size()));
    }

    void anyLetterCase_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("format");
        QTest::newRow("key lower, format lower") << QStringLiteral("kw") << QStringLiteral("320mp3");
        QTest::newRow("key upper, format mixed") << QStringLiteral("KW") << QStringLiteral("320Mp3");
        QTest::newRow("label, format upper") << QStringLiteral("酷我") << QStringLiteral("320MP3");
    }

    void anyLetterCase()
    {
        QFETCH(QString, library);
        QFETCH(QString, format);
        const Run run = songdl({"get", "月亮之上", "-l", library, "-f", format, "--json", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject saved = jsonLines(run.out).value(0);
        QCOMPARE(saved.value("library").toString(), QStringLiteral("kw"));
        QCOMPARE(saved.value("format").toString(), QStringLiteral("320MP3"));
        QCOMPARE(contentsOf(QStringLiteral("月亮之上__玲花曾毅.MP3")), catalogueMedia("kw006", "320MP3"));
    }

    // An unknown library or format: the error line names the accepted ones.
    void unknownValuesNameTheAccepted_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("library") << QStringList{"search", "x", "-l", "QQ音乐"}
                                 << QStringLiteral("QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy");
        QTest::newRow("format") << QStringList{"get", "x", "-f", "FLAC"}
                                << QStringLiteral("24AAC 128MP3 320MP3 APE or MV");
    }

    void unknownValuesNameTheAccepted()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, accepted);
        const Run run = songdl(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(QString::fromUtf8(run.err).contains(accepted), run.err.constData());
        QVERIFY2(QString::fromUtf8(run.err).contains(QStringLiteral("\"%1\"").arg(arguments.last())),
                 run.err.constData());
    }

    // Of two tracks with one file name, the later in the input is the duplicate, also when it
    // is named first (the earlier one's details come in 8 pieces 0.4 s apart): it is fetched
    // meanwhile, and the earlier one saves over it.
    void inputOrderDecidesTheDuplicate_data()
    {
        QTest::addColumn<QByteArray>("batch");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QStringList>("media");  // the media requests, in their order
        QTest::newRow("title and singer of one song")
            << QByteArray("晴天\n周杰伦\n") << QStringLiteral("晴天supLivesup__周杰伦.MP3") << QStringLiteral("晴天")
            << QStringList{QStringLiteral("/media/qq001/128MP3")};
        QTest::newRow("the earlier named later")
            << QByteArray("fault:details-trickle\nfault:media-trickle\n") << QStringLiteral("故障__替身.MP3")
            << QStringLiteral("fault:details-trickle")
            << QStringList{QStringLiteral("/raw/trickle/fault.media-trickle/128MP3"),
                           QStringLiteral("/media/fault/details-trickle/128MP3")};
        QTest::newRow("the earlier named first")
            << QByteArray("fault:media-trickle\nfault:details-trickle\n") << QStringLiteral("故障__替身.MP3")
            << QStringLiteral("fault:media-trickle")
            << QStringList{QStringLiteral("/raw/trickle/fault.media-trickle/128MP3")};
    }

    void inputOrderDecidesTheDuplicate()
    {
        QFETCH(QByteArray, batch);
        QFETCH(QString, name);
        QFETCH(QString, holder);
        QFETCH(QStringList, media);
        const Run run = songdl({"batch", "-", "-j", "2", "--json"}, batch);
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out), QStringList({QStringLiteral("saved ") + name, QStringLiteral("skipped ") + name}));
        QCOMPARE(out.at(0).value("query").toString(), holder);
        QCOMPARE(out.at(1).value("reason").toString(), QStringLiteral("duplicate"));
        QCOMPARE(out.at(1).value("of").toString(), holder);
        QCOMPARE(untimed(out.at(2)), summary(1, 1, 0, 0, false, out.at(0).value("bytes").toInteger()));
        QCOMPARE(mediaTargets(), media);
    }

    // With --force-overwrites, a file of the name that was there is replaced, and said to be.
    void replacedTrack()
    {
        const QString name = QStringLiteral("大海__张雨生.MP3");
        QFile old(name);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old track") == 9);
        old.close();
        const Run run = songdl({"batch", "-", "--no-tags", "--force-overwrites"}, "kg\t大海\nkw\t月亮之上\n");
        QCOMPARE(run.exitCode, 0);
        const QStringList out = lines(run.out);
        QCOMPARE(out.size(), 3);
        QVERIFY(
            out.contains(QStringLiteral("replaced   %1  (%2 bytes)").arg(name).arg(catalogueMedia("kg001").size())));
        QVERIFY(out.contains(
            QStringLiteral("saved      月亮之上__玲花曾毅.MP3  (%1 bytes)").arg(catalogueMedia("kw006").size())));
        QCOMPARE(untimedLine(out.at(2)), QStringLiteral("1 saved, 1 replaced, 0 skipped, 0 failed"));
        QCOMPARE(contentsOf(name), catalogueMedia("kg001"));
    }

    // [songdl] in the settings file gives songdl's defaults; the command line wins.
    void songdlSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::newRow("from the settings")
            << QStringList() << QStringLiteral("from-settings/月亮之上__玲花曾毅.MP3") << QStringLiteral("320MP3");
        QTest::newRow("the command line wins")
            << QStringList{"-f", "128mp3", "-o", "given", "-j", "2"} << QStringLiteral("given/月亮之上__玲花曾毅.MP3")
            << QStringLiteral("128MP3");
    }

    void songdlSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, format);
        const Run run = withSettingsFile("[songdl]\nformat=ape/320mp3\noutput=from-settings\njobs=1\ntags=false\n",
                                         QStringList{"get", "月亮之上", "-l", "kw", "--json"} + arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(jsonLines(run.out).value(0).value("format").toString(), format);
        QCOMPARE(contentsOf(file), catalogueMedia("kw006", format.toLatin1().constData()));
    }

    // The example settings file's [songdl] section, its "# " removed, is what songdl reads:
    // the best format the song offers, saved in ~/Music.
    void exampleSongdlSection()
    {
        QFile example(QStringLiteral(SONGDL_SOURCE_DIR "/packaging/examples/settings.ini"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray filled = example.readAll();
        const qsizetype section = filled.indexOf("\n# [songdl]\n");
        QVERIFY(section > 0);
        filled = filled.left(section + 1) + filled.mid(section + 1).replace("# ", "");
        const Run run = withSettingsFile(filled, {"get", "月亮之上", "-l", "kw", "--json", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const QString file = home_.filePath(QStringLiteral("Music/月亮之上__玲花曾毅.MP3"));
        QCOMPARE(jsonLines(run.out).value(0).value("file").toString(), file);
        QCOMPARE(jsonLines(run.out).value(0).value("format").toString(), QStringLiteral("320MP3"));
        QCOMPARE(contentsOf(file), catalogueMedia("kw006", "320MP3"));
        QVERIFY(QFile::remove(file));
    }

    // A bad value: one line naming the setting and the file, exit 2, no request.
    void badSongdlSettings_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("jobs too many") << QByteArray("jobs=40\n") << QStringLiteral("jobs");
        QTest::newRow("format unknown") << QByteArray("format=WAV\n") << QStringLiteral("format");
        QTest::newRow("tags not a boolean") << QByteArray("tags=maybe\n") << QStringLiteral("tags");
        QTest::newRow("output empty") << QByteArray("output=\n") << QStringLiteral("output");
        QTest::newRow("force_overwrites not a boolean")
            << QByteArray("force_overwrites=always\n") << QStringLiteral("force_overwrites");
    }

    void badSongdlSettings()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, key);
        const Run run = withSettingsFile("[songdl]\n" + section, {"get", "月亮之上", "-l", "kw", "-j", "2"});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err.count('\n'), 1);
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(err.startsWith(QStringLiteral("songdl: %1 in [songdl] of ").arg(key)), qPrintable(err));
        QVERIFY2(err.contains(home_.filePath(QStringLiteral("config/song-downloader/settings.ini"))), qPrintable(err));
        QCOMPARE(requests().size(), 0);
    }

    // Keys the section should not have: named in one warning line; the run goes on.
    void unknownSongdlSettings()
    {
        const Run run = withSettingsFile("[songdl]\ncolour=blue\nformats=APE\njobs=1\n",
                                         {"get", "月亮之上", "-l", "kw", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("songdl: warning: ") && run.err.contains("colour, formats"), run.err.constData());
        QCOMPARE(contentsOf(QStringLiteral("月亮之上__玲花曾毅.MP3")), catalogueMedia("kw006"));
    }

    // Values are read as the file holds them: ";" and "#" begin a comment only at the start of a
    // line, spaces around a key and its value are left out; names match whatever their case.
    void songdlSettingsReadExactly_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("folder");
        QTest::newRow("semicolon in a value") << QByteArray("[songdl]\noutput=a;b\n") << QStringLiteral("a;b");
        QTest::newRow("hash in a value") << QByteArray("[songdl]\noutput=a #b\n") << QStringLiteral("a #b");
        QTest::newRow("spaces around") << QByteArray("[songdl]\n  output  =  spaced ; name  \r\n")
                                       << QStringLiteral("spaced ; name");
        QTest::newRow("comment lines") << QByteArray(
            "; output=no\n[songdl]\n# output=not-this\n  ; output=nor-this\noutput=this\n")
                                       << QStringLiteral("this");
        QTest::newRow("quoted") << QByteArray("[songdl]\noutput=\"a;b\"\n") << QStringLiteral("a;b");
        QTest::newRow("names in any case") << QByteArray("[SongDL]\nOutPut=cased\n") << QStringLiteral("cased");
        QTest::newRow("the last of two") << QByteArray("[songdl]\noutput=first\noutput=second\n")
                                         << QStringLiteral("second");
    }

    void songdlSettingsReadExactly()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, folder);
        const Run run = withSettingsFile(settings, {"get", "月亮之上", "-l", "kw", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(contentsOf(folder + QStringLiteral("/月亮之上__玲花曾毅.MP3")), catalogueMedia("kw006"));
    }

    // A value that is not UTF-8 names its key; a bad value is quoted with what a terminal would
    // act on written out, never raw. One line, exit 2, no request.
    void songdlSettingsRefusedExactly_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("line");  // after "songdl: ", with %1 the settings file
        QTest::newRow("output not UTF-8") << QByteArray("[songdl]\noutput=caf\xe9\n")
                                          << QStringLiteral("output in [songdl] of %1: the value is not UTF-8 text.");
        QTest::newRow("service_host not UTF-8")
            << QByteArray("service_host=h\xff\n") << QStringLiteral("service_host in %1 is not UTF-8 text");
        QTest::newRow("escape in jobs") << QByteArray("[songdl]\njobs=\x1b[2J3\n")
                                        << QStringLiteral("jobs in [songdl] of %1: a number from 1 to 16 is "
                                                          "wanted, not \"\\x1b[2J3\".");
        QTest::newRow("escape in tags")
            << QByteArray("[songdl]\ntags=\xc2\x9b"
                          "31m\xe2\x80\xaeyes\n")
            << QStringLiteral("tags in [songdl] of %1: true or false (yes/no, on/off, 1/0) is wanted, not "
                              "\"\\x9b31m\\u202eyes\".");
        QTest::newRow("tags maybe") << QByteArray("[songdl]\ntags=maybe\n")
                                    << QStringLiteral("tags in [songdl] of %1: true or false (yes/no, on/off, "
                                                      "1/0) is wanted, not \"maybe\".");
    }

    void songdlSettingsRefusedExactly()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, line);
        // The stand-in comes through the environment, but for service_host's row.
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        if (settings.startsWith("service_host"))
            env.remove(QStringLiteral("SONG_DOWNLOADER_SERVICE_HOST"));
        const QString folder = home_.filePath(QStringLiteral("config/song-downloader"));
        QVERIFY(QDir().mkpath(folder));
        const QString ini = folder + QStringLiteral("/settings.ini");
        QVERIFY(writeFile(ini, settings));
        const Run run = songdl({"get", "月亮之上", "-l", "kw"}, {}, env);
        QFile::remove(ini);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("songdl: ") + line.arg(ini) + QLatin1Char('\n'));
        QCOMPARE(requests().size(), 0);
    }

    // An empty variable counts as unset, the file's value then serving; an address where a
    // host is wanted, or a near miss of service_host, is named in the line that stops.
    void settingsForgiveOrSay_data()
    {
        QTest::addColumn<QByteArray>("settings");  // HOST and TOKEN stand for the stand-in's
        QTest::addColumn<QStringList>("empty");    // SONG_DOWNLOADER_* set to ""; the others unset
        QTest::addColumn<QString>("line");         // after "songdl: ", %1 the file, %2 the stand-in; empty: it runs
        const QString host = QStringLiteral("SONG_DOWNLOADER_SERVICE_HOST");
        const QString token = QStringLiteral("SONG_DOWNLOADER_COOKIE_TOKEN");
        QTest::newRow("empty host variable")
            << QByteArray("service_host=HOST\ncookie_token=TOKEN\n") << QStringList{host} << QString();
        QTest::newRow("empty token variable")
            << QByteArray("service_host=HOST\ncookie_token=TOKEN\n") << QStringList{token} << QString();
        QTest::newRow("both empty") << QByteArray("service_host=HOST\ncookie_token=TOKEN\n") << QStringList{host, token}
                                    << QString();
        QTest::newRow("empty host, no file value")
            << QByteArray("cookie_token=TOKEN\n") << QStringList{host}
            << QStringLiteral("service_host is not set: set SONG_DOWNLOADER_SERVICE_HOST or service_host in %1");
        QTest::newRow("http:// and a slash")
            << QByteArray("service_host=http://HOST/\ncookie_token=TOKEN\n") << QStringList()
            << QStringLiteral("service_host from %1 is an address, not a host: drop the scheme and the final "
                              "\"/\", as in service_host=%2");
        QTest::newRow("https://") << QByteArray("service_host=https://HOST\ncookie_token=TOKEN\n") << QStringList()
                                  << QStringLiteral("service_host from %1 is an address, not a host: drop the scheme "
                                                    "and the final \"/\", as in service_host=%2");
        QTest::newRow("a slash only") << QByteArray("service_host=HOST//\ncookie_token=TOKEN\n") << QStringList()
                                      << QStringLiteral("service_host from %1 is an address, not a host: drop the "
                                                        "scheme and the final \"/\", as in service_host=%2");
        QTest::newRow("service-host") << QByteArray("service-host=HOST\ncookie_token=TOKEN\n") << QStringList{host}
                                      << QStringLiteral("service_host is not set: set SONG_DOWNLOADER_SERVICE_HOST or "
                                                        "service_host in %1 (service-host in it is no setting; "
                                                        "service_host is meant?)");
        QTest::newRow("Service_Hots") << QByteArray("Service_Hots=HOST\ncookie_token=TOKEN\n") << QStringList()
                                      << QStringLiteral("service_host is not set: set SONG_DOWNLOADER_SERVICE_HOST or "
                                                        "service_host in %1 (Service_Hots in it is no setting; "
                                                        "service_host is meant?)");
    }

    void settingsForgiveOrSay()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, empty);
        QFETCH(QString, line);
        const QByteArray standin = standin_.serviceHost.toLatin1();
        const QString folder = home_.filePath(QStringLiteral("config/song-downloader"));
        QVERIFY(QDir().mkpath(folder));
        const QString ini = folder + QStringLiteral("/settings.ini");
        QVERIFY(writeFile(ini, QByteArray(settings).replace("HOST", standin).replace("TOKEN", kToken.toLatin1())));
        QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QProcessEnvironment env = environment({}, {});
        for (const char* variable : {"SONG_DOWNLOADER_SERVICE_HOST", "SONG_DOWNLOADER_COOKIE_TOKEN"})
            env.remove(QLatin1String(variable));
        for (const QString& variable : empty)
            env.insert(variable, QString());
        const Run run = songdl({"search", "晴天"}, {}, env);
        QFile::remove(ini);
        if (!line.isEmpty()) {
            QCOMPARE(run.exitCode, 2);
            QCOMPARE(QString::fromUtf8(run.err),
                     QStringLiteral("songdl: ")
                         + QString(line).replace(QLatin1String("%2"), standin_.serviceHost).arg(ini)
                         + QLatin1Char('\n'));
            QCOMPARE(requests().size(), 0);
            return;
        }
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("晴天"));
        // The file's token went with the search.
        QStringList cookies;
        for (const QJsonObject& request : requests()) {
            for (const QJsonValue& header : request.value("headers").toArray()) {
                if (header.toArray().at(0).toString().compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0)
                    cookies << header.toArray().at(1).toString();
            }
        }
        QVERIFY2(!cookies.isEmpty() && cookies.first().contains(kToken), qPrintable(cookies.join(QLatin1Char(' '))));
    }

    // The window's own keys are not songdl's: a mistake in them never stops it.
    void windowKeysLeftToTheWindow_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("write_tags maybe") << QByteArray("write_tags=maybe\n[songdl]\njobs=1\n");
        QTest::newRow("write_tags not UTF-8") << QByteArray("write_tags=\xff\n");
        QTest::newRow("write_tags with an escape") << QByteArray("write_tags=\x1b[2J\n");
    }

    void windowKeysLeftToTheWindow()
    {
        QFETCH(QByteArray, settings);
        const Run run = withSettingsFile(settings, {"get", "月亮之上", "-l", "kw", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(contentsOf(QStringLiteral("月亮之上__玲花曾毅.MP3")), catalogueMedia("kw006"));
    }

    // A section or a key that no program knows but is one or two edits from one that is: named
    // in a warning line, and the run goes on as if it were not there.
    void nearMissSettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("line");  // after "songdl: ", with %1 the settings file
        QTest::newRow("section [songd]")
            << QByteArray("[songd]\noutput=elsewhere\n")
            << QStringLiteral("warning: [songd] in %1 is no section either program reads, left alone; [songdl] is "
                              "meant?");
        QTest::newRow("key fromat") << QByteArray("fromat=APE\n")
                                    << QStringLiteral("warning: fromat in %1 is no setting, left alone; format in "
                                                      "[songdl] is meant?");
        QTest::newRow("key write_tag")
            << QByteArray("write_tag=true\n")
            << QStringLiteral("warning: write_tag in %1 is no setting, left alone; write_tags is meant?");
        QTest::newRow("escape in the name")
            << QByteArray("[song\x1b"
                          "dl]\n")
            << QStringLiteral("warning: [song dl] in %1 is no section either program reads, left alone; [songdl] "
                              "is meant?");
    }

    void nearMissSettings()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, line);
        const Run run = withSettingsFile(settings, {"get", "月亮之上", "-l", "kw", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("songdl: ")
                     + line.arg(home_.filePath(QStringLiteral("config/song-downloader/settings.ini")))
                     + QLatin1Char('\n'));
        QCOMPARE(contentsOf(QStringLiteral("月亮之上__玲花曾毅.MP3")), catalogueMedia("kw006"));
    }

    // Names far from any known one, and known ones in any case, are no near misses.
    void noNearMissSettings()
    {
        const Run run = withSettingsFile("colour=blue\n[Something Else]\nx=1\n[SONGDL]\nJOBS=1\n",
                                         {"get", "月亮之上", "-l", "kw", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
    }

    // The archive lists each saved track; a song in it is skipped without any request for it,
    // though its file was moved away.
    void archiveSkipsFetchedSongs()
    {
        const Run first = songdl({"get", "月", "-l", "kw", "-n", "0-2", "--archive", "songs.archive", "-o", "first"});
        QCOMPARE(first.exitCode, 0);
        QStringList archived = lines(contentsOf(QStringLiteral("songs.archive")));
        archived.sort();
        // Each line names its song and where its file went: the three files saved.
        QStringList songs;
        QStringList paths;
        for (const QString& line : archived) {
            const QStringList fields = line.split(QLatin1Char(' '));
            QCOMPARE(fields.size(), 3);
            songs << fields.at(0) + QLatin1Char(' ') + fields.at(1);
            paths << QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(2).toUtf8()));
        }
        QCOMPARE(songs,
                 QStringList({QStringLiteral("kw kw001"), QStringLiteral("kw kw005"), QStringLiteral("kw kw006")}));
        QStringList saved;
        for (const QString& name : QDir(QStringLiteral("first")).entryList(QDir::Files))
            saved << QDir(QStringLiteral("first")).absoluteFilePath(name);
        paths.sort();
        saved.sort();
        QCOMPARE(paths, saved);
        QCOMPARE(saved.size(), 3);
        QVERIFY(QDir().rename(QStringLiteral("first"), QStringLiteral("moved")));
        logStart_ = QFileInfo(logPath_).size();

        const Run second = songdl({"batch", "-", "--archive", "songs.archive", "-o", "second", "--json"},
                                  "kw\t月亮代表我的心\nkg\t大海\n");
        QCOMPARE(second.exitCode, 0);
        const QList<QJsonObject> out = jsonLines(second.out);
        QCOMPARE(out.value(0),
                 (QJsonObject{{"event", "skipped"},
                              {"reason", "archived"},
                              {"id", "kw001"},
                              {"query", QStringLiteral("月亮代表我的心")},
                              {"library", "kw"}}));
        QCOMPARE(events(out.mid(1, 1)), QStringList{QStringLiteral("saved 大海__张雨生.MP3")});
        QCOMPARE(mediaTargets(), QStringList{QStringLiteral("/media/kg001/128MP3")});
        // Searched for, but its details never asked for.
        const QList<QJsonObject> asked = requests();
        QVERIFY(std::none_of(asked.begin(), asked.end(), [](const QJsonObject& request) {
            return request.value("body").toString().contains(QLatin1String("kw001"));
        }));
        QVERIFY(std::any_of(asked.begin(), asked.end(), [](const QJsonObject& request) {
            return request.value("body").toString().contains(QLatin1String("kg001"));
        }));
        QCOMPARE(lines(contentsOf(QStringLiteral("songs.archive"))).last(),
                 archiveLine(QStringLiteral("kg kg001"),
                             QDir(QStringLiteral("second")).absoluteFilePath(QStringLiteral("大海__张雨生.MP3"))));
        QCOMPARE(lines(contentsOf(QStringLiteral("songs.archive"))).size(), 4);
        QCOMPARE(QDir(QStringLiteral("second")).entryList(QDir::Files),
                 QStringList{QStringLiteral("大海__张雨生.MP3")});

        const Run plain = songdl({"get", "月亮代表我的心", "-l", "kw", "--archive", "songs.archive"});
        QCOMPARE(plain.exitCode, 0);
        QCOMPARE(lines(plain.out).value(0), QStringLiteral("skipped    月亮代表我的心 #0  (in the archive)"));
    }

    // Two runs at once on one archive: every line of both is there, whole.
    void archiveSharedByTwoRuns()
    {
        QByteArray batches[2];
        QStringList expected;
        for (int i = 0; i < 60; ++i) {
            for (int run = 0; run < 2; ++run) {
                const QByteArray tag = QByteArray(run == 0 ? "a" : "b") + QByteArray::number(i);
                batches[run] += "sized:64:" + tag + "\n";
                expected << archiveLine(
                    QStringLiteral("qq sized.64.") + QString::fromLatin1(tag),
                    QDir::current().absoluteFilePath(QStringLiteral("run%1/sized %2__替身.MP3").arg(run).arg(tag)));
            }
        }
        QProcess runs[2];
        for (int run = 0; run < 2; ++run) {
            prepare(
                runs[run],
                {"batch", "-", "-j", "16", "-q", "--archive", "shared.archive", "-o", QStringLiteral("run%1").arg(run)},
                environment(standin_.serviceHost, kToken));
            runs[run].start();
        }
        for (int run = 0; run < 2; ++run) {
            runs[run].write(batches[run]);
            runs[run].closeWriteChannel();
        }
        for (QProcess& process : runs)
            QCOMPARE(finish(process).exitCode, 0);
        const QByteArray archive = contentsOf(QStringLiteral("shared.archive"));
        QVERIFY(archive.endsWith('\n'));
        QStringList archived = lines(archive);
        archived.sort();
        expected.sort();
        QCOMPARE(archived, expected);
    }

    // Only a regular file can be the archive: anything else is refused at once (a FIFO with no
    // writer is never waited on), with one line naming it and why, exit 2, no request.
    void archiveNotARegularFile_data()
    {
        QTest::addColumn<QString>("archive");  // "fifo": a FIFO made here
        QTest::addColumn<QString>("why");
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("it is a pipe, not a regular file");
        QTest::newRow("folder") << QStringLiteral(".") << QStringLiteral("it is a folder, not a file");
        QTest::newRow("device") << QStringLiteral("/dev/null") << QStringLiteral("it is a device, not a regular file");
        QTest::newRow("endless device") << QStringLiteral("/dev/zero")
                                        << QStringLiteral("it is a device, not a regular file");
        QTest::newRow("proc file") << QStringLiteral("/proc/self/status")
                                   << QStringLiteral("it is a /proc file, not a regular file");
    }

    void archiveNotARegularFile()
    {
        QFETCH(QString, archive);
        QFETCH(QString, why);
        if (archive == QLatin1String("fifo"))
            QCOMPARE(::mkfifo("fifo", 0600), 0);
        QElapsedTimer clock;
        clock.start();
        const Run run = songdl({"get", "月亮之上", "-l", "kw", "--archive", archive});
        QVERIFY2(clock.elapsed() < 5000, QByteArray::number(clock.elapsed()).constData());
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("songdl: Cannot use \"%1\" as the archive: %2.\n").arg(archive, why));
        QCOMPARE(requests().size(), 0);
    }

    // A last line without its line feed gets one before the next line, which is not glued onto
    // it; a file that ends in one gets none.
    void archiveLastLineCompleted_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("kept");  // what stands before the new line
        QTest::newRow("no line feed") << QByteArray("kg kg001") << QByteArray("kg kg001\n");
        QTest::newRow("line feed") << QByteArray("kg kg001\n") << QByteArray("kg kg001\n");
        QTest::newRow("carriage return") << QByteArray("kg kg001\r") << QByteArray("kg kg001\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("over-long last line") << QByteArray(5000, 'x') << QByteArray(5000, 'x') + "\n";
    }

    void archiveLastLineCompleted()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, kept);
        QVERIFY(writeFile(QStringLiteral("songs.archive"), before));
        const Run run = songdl({"get", "月亮之上", "-l", "kw", "--no-tags", "--archive", "songs.archive"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const QString added = archiveLine(QStringLiteral("kw kw006"),
                                          QDir::current().absoluteFilePath(QStringLiteral("月亮之上__玲花曾毅.MP3")));
        QCOMPARE(contentsOf(QStringLiteral("songs.archive")), kept + added.toUtf8() + '\n');
    }

    // A line longer than any entry is left out, not fatal, up to its line feed (the entry glued
    // onto its end with it); the lines around it still count.
    void archiveOverLongLine()
    {
        QVERIFY(
            writeFile(QStringLiteral("songs.archive"), "kw kw001\n" + QByteArray(100'000, 'k') + "kw kw006\nkg kg001"));
        const Run run = songdl({"batch", "-", "--archive", "songs.archive", "--json", "-j", "1", "--no-tags"},
                               "kw\t月亮代表我的心\nkw\t月亮之上\nkg\t大海\n");
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(out.value(0).value("event").toString(), QStringLiteral("skipped"));
        QCOMPARE(events(out.mid(1, 1)), QStringList{QStringLiteral("saved 月亮之上__玲花曾毅.MP3")});
        QCOMPARE(out.value(2).value("event").toString(), QStringLiteral("skipped"));
        QCOMPARE(untimed(out.value(3)), summary(1, 2, 0, 0, false, catalogueMedia("kw006").size()));
    }

    // An append that cannot go whole (here past a file-size limit, 1024 bytes as dash counts
    // ulimit -f) is taken back: the file keeps the bytes it had, and the track fails with the
    // system's reason, counted in the summary.
    void archiveAppendTakenBack_data()
    {
        QTest::addColumn<bool>("lineFeed");   // the file's last line ends with one
        QTest::addColumn<bool>("firstFits");  // room for the first track's line, not for the second's
        QTest::newRow("line feed") << true << true;
        QTest::newRow("no line feed") << false << true;
        QTest::newRow("no room for the first") << false << false;
    }

    void archiveAppendTakenBack()
    {
        QFETCH(bool, lineFeed);
        QFETCH(bool, firstFits);
        const QByteArray first = archiveLine(QStringLiteral("qq sized.64.a"),
                                             QDir::current().absoluteFilePath(QStringLiteral("sized a__替身.MP3")))
                                     .toUtf8()
            + '\n';
        // 1024 bytes is the limit: the first line (and a line feed before it when the file lacks
        // one) fits with two bytes to spare, or misses by three.
        const qsizetype fill = 1024 - first.size() - (lineFeed ? 0 : 1) + (firstFits ? -2 : 3);
        const QByteArray before = "kg " + QByteArray(fill - 3 - (lineFeed ? 1 : 0), 'f') + (lineFeed ? "\n" : "");
        QCOMPARE(before.size(), fill);
        const QByteArray after = firstFits ? before + (lineFeed ? "" : "\n") + first : before;
        QVERIFY(writeFile(QStringLiteral("songs.archive"), before));
        const Run run =
            shell(QStringLiteral(R"(ulimit -f 2 && exec "$SONGDL" batch - -j 1 --json --archive songs.archive)"),
                  "sized:64:a\nsized:64:b\n");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(contentsOf(QStringLiteral("songs.archive")), after);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(out.size(), 3);
        QCOMPARE(out.at(0).value("event").toString(), firstFits ? QStringLiteral("saved") : QStringLiteral("failed"));
        const QJsonObject failed = out.at(1);
        QCOMPARE(failed.value("event").toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value("cause").toString(), QStringLiteral("archive-not-added"));
        QCOMPARE(failed.value("reason").toString(),
                 QStringLiteral("saved, but not added to the archive songs.archive: File too large"));
        QCOMPARE(untimed(out.at(2)), summary(firstFits ? 1 : 0, 0, firstFits ? 1 : 2, 0, false, firstFits ? 64 : 0));
        QCOMPARE(run.err, QByteArray());
        // The tracks themselves are saved; the next run fetches them again.
        QCOMPARE(contentsOf(QStringLiteral("sized b__替身.MP3")), sizedMedia(64));
    }

    // The plain lines say the same: the failure line with its cause, the summary counting it.
    void archiveAppendTakenBackPlain()
    {
        QVERIFY(writeFile(QStringLiteral("songs.archive"), "kg " + QByteArray(1007, 'f')));
        const Run run =
            shell(QStringLiteral(R"(ulimit -f 2 && exec "$SONGDL" batch - --archive songs.archive)"), "sized:64:a\n");
        QCOMPARE(run.exitCode, 1);
        const QStringList out = lines(run.out);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0),
                 QStringLiteral("failed     QQ sized:64:a (sized a by 替身, 128MP3): saved, but not added "
                                "to the archive songs.archive: File too large"));
        QCOMPARE(untimedLine(out.at(1)), QStringLiteral("0 saved, 0 replaced, 0 skipped, 1 failed"));
        // Failures reach standard error too, where a run whose output goes to a file shows them.
        const QStringList err = lines(run.err);
        QCOMPARE(err.size(), 2);
        QCOMPARE(err.at(0), out.at(0));
        QCOMPARE(untimedLine(err.at(1)), untimedLine(out.at(1)));
    }

    // An archive of 50 MB (two million songs and more) is read in bounded memory: its peak resident
    // size, the whole program's, stays under 64 MiB. The time it takes is printed, not tested.
    void largeArchive()
    {
        QFile big(QStringLiteral("big.archive"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < 2'200'000; ++i) {
            block += "qq 0039MnYb0q" + QByteArray::number(i).rightJustified(8, '0') + "V\n";
            if (block.size() > (1 << 20)) {
                QCOMPARE(big.write(block), block.size());
                block.clear();
            }
        }
        block += "kw kw006\n";
        QCOMPARE(big.write(block), block.size());
        big.close();
        QVERIFY(big.size() > 50'000'000);
        // A fresh python3 whose one child is songdl: its children's peak resident size is songdl's.
        QProcess measure;
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("SONGDL"), QStringLiteral(SONGDL_BIN_DIR "/songdl"));
        prepare(measure,
                {QStringLiteral("-c"),
                 QStringLiteral("import os, resource, subprocess, sys, time\n"
                                "start = time.monotonic()\n"
                                "run = subprocess.run([os.environ['SONGDL'], 'get', '月亮之上', '-l', 'kw', "
                                "'--archive', 'big.archive'], capture_output=True)\n"
                                "print(run.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, "
                                "round(time.monotonic() - start, 3))\n"
                                "sys.stdout.flush()\n"
                                "sys.stdout.buffer.write(run.stdout)\n")},
                env);
        measure.setProgram(QStringLiteral("/usr/bin/python3"));
        measure.start();
        const Run run = finish(measure);
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> figures = run.out.left(run.out.indexOf('\n')).split(' ');
        QCOMPARE(figures.size(), 3);
        QCOMPARE(figures.at(0), QByteArray("0"));
        const qint64 peakKiB = figures.at(1).toLongLong();
        qInfo("songdl with a 50 MB archive: %lld KiB at most resident, %s s in all", peakKiB,
              figures.at(2).constData());
        QVERIFY2(peakKiB > 0, figures.at(1).constData());
#if !defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer's shadow memory and quarantine weigh more than the archive does.
        QVERIFY2(peakKiB < 64 * 1024, figures.at(1).constData());
#endif
        QVERIFY2(run.out.contains("skipped    月亮之上 #0  (in the archive)"), run.out.constData());
    }

    // On a pseudo-terminal of the size given: 16 tracks at once in 50 columns and 10 lines.
    // No line of the display is as wide as the terminal (a Chinese character takes two
    // columns) and no drawing takes all its lines: the tracks that do not fit are summed up.
    void displayFitsTheTerminal()
    {
        QProcess terminal;
        onTerminal(terminal, {"batch", "-", "-j", "16"}, QStringLiteral("xterm"), 50, 10);
        terminal.write(QByteArray("fault:details-trickle\n").repeated(15) + "fault:media-trickle\n");
        terminal.closeWriteChannel();
        const Run live = finish(terminal);
        QCOMPARE(live.exitCode, 0);
        const QString shown = QString::fromUtf8(live.out);
        QVERIFY2(shown.contains(QStringLiteral("\n  +9 more\r\n")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("  故障__替身.MP3")), qPrintable(shown));
        // Cursor movement goes up over one drawing, never more than nine lines.
        static const QRegularExpression up(QStringLiteral("\\x1b\\[(\\d+)A"));
        for (auto match = up.globalMatch(shown); match.hasNext();) {
            const int lines = match.next().captured(1).toInt();
            QVERIFY2(lines >= 1 && lines <= 9, qPrintable(QString::number(lines)));
        }
        static const QRegularExpression control(QStringLiteral("\\x1b\\[[0-9;]*[A-Za-z]|\\r"));
        const QStringList drawings = shown.split(QStringLiteral("\x1b[J"));
        for (const QString& drawing : drawings) {
            qsizetype displayLines = 0;
            for (QString line : drawing.split(QLatin1Char('\n'))) {
                line.remove(control);
                // The lines of the display: a running track, the tracks summed up, the run.
                if (!line.startsWith(QLatin1String("  ")) && !line.startsWith(QLatin1Char('[')))
                    continue;
                ++displayLines;
                QVERIFY2(columnsOf(line) < 50, qPrintable(line));
            }
            QVERIFY2(displayLines <= 9, qPrintable(drawing));
        }
        QVERIFY(shown.endsWith(QStringLiteral("\r\n")));
    }

    // A terminal that cannot take cursor movement gets the lines of a pipe.
    void plainLinesOnAPlainTerminal_data()
    {
        QTest::addColumn<QString>("term");
        QTest::newRow("TERM=dumb") << QStringLiteral("dumb");
        QTest::newRow("TERM unknown") << QStringLiteral("no-such-terminal");
        QTest::newRow("TERM empty") << QString();
    }

    void plainLinesOnAPlainTerminal()
    {
        QFETCH(QString, term);
        QProcess terminal;
        onTerminal(terminal, {"batch", "-"}, term, 50, 10);
        terminal.write("fault:media-trickle\n");
        terminal.closeWriteChannel();
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.out.contains('\x1b'), run.out.constData());
        const QStringList shown = QString::fromUtf8(run.out).split(QStringLiteral("\r\n"));
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0),
                 QStringLiteral("saved      故障__替身.MP3  (%1 bytes)")
                     .arg(mediaBytes("fault.media-trickle", "128MP3").size()));
        QCOMPARE(untimedLine(shown.at(1)), QStringLiteral("1 saved, 0 replaced, 0 skipped, 0 failed"));
    }

    // While get searches (the answer comes in 8 pieces 0.4 s apart) the display says so, with
    // a clock; the run's clock counts from the start.
    void searchShown()
    {
        QProcess terminal;
        onTerminal(terminal, {"get", "fault:search-trickle"}, QStringLiteral("xterm"), 50, 10);
        terminal.closeWriteChannel();
        const Run live = finish(terminal);
        const QString shown = QString::fromUtf8(live.out);
        QVERIFY2(shown.contains(QStringLiteral("searching fault:search-trickle in QQ…  0:00\r\n")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("searching fault:search-trickle in QQ…  0:02\r\n")), qPrintable(shown));
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral(" in 0:0[2-9]\\.\\r\\n$"))), qPrintable(shown));
    }

    // Ctrl-C while the display is up: it goes, and the last lines are whole lines.
    void interruptedDisplay()
    {
        QProcess terminal;
        onTerminal(terminal, {"batch", "-", "-o", "stopped"}, QStringLiteral("xterm"), 50, 10);
        terminal.write("sized:1024:a\nfault:media-stall\n");
        terminal.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(mediaTargets().contains(QStringLiteral("/raw/stall/fault.media-stall/128MP3")),
                                 20'000);
        // The display is up again after the first track was saved: its batch line counts it.
        QTRY_VERIFY_WITH_TIMEOUT(terminal.peek(1 << 20).contains("] 1 saved, 0 skipped, 0 failed"), 20'000);
        // Time passes on purpose: past the display's limit of one drawing a tenth of a second,
        // so the stopped track's line is followed by a drawing at once, which the summary erases.
        QTest::qWait(300);
        ::kill(pid_t(terminal.processId()), SIGINT);
        const Run live = finish(terminal);
        QCOMPARE(live.exitCode, 130);
        const QString shown = QString::fromUtf8(live.out);
        QVERIFY2(shown.contains(QStringLiteral("stopped    fault:media-stall\r\n")), qPrintable(shown));
        // After the display was erased for the last time: the summary, a whole line, and nothing else.
        const QString last = shown.mid(shown.lastIndexOf(QStringLiteral("\x1b[J")) + 3);
        QVERIFY2(last.contains(QRegularExpression(
                     QStringLiteral("^Interrupted: 1 saved, 0 replaced, 0 already there, 0 failed, 1 stopped, "
                                    "0 not started; [^\\r\\n\\x1b]*\\r\\nThe same command goes on from here: "
                                    "the tracks already there are left as they are.\\r\\n$"))),
                 qPrintable(last));
    }

    // A Chinese desktop gets Chinese messages.
    void chineseMessages()
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        const Run run = songdl({"get", "大海", "-l", "酷狗", "--no-tags"}, {}, env);
        QCOMPARE(run.exitCode, 0);
        const QString saved =
            QStringLiteral("已保存    大海__张雨生.MP3（%1 字节）").arg(catalogueMedia("kg001").size());
        const QStringList out = lines(run.out);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0), saved);
        const QString summary = QStringLiteral("已保存 1 个，已替换 0 个，已跳过 0 个，失败 0 个；共 %1 KiB，用时 0:")
                                    .arg(catalogueMedia("kg001").size() / 1024);
        QVERIFY2(out.at(1).startsWith(summary), qPrintable(out.at(1)));
    }

    // Under a Chinese locale every line is Chinese but for names, keys, values and paths:
    // the settings' problems, the proxy's, the steps of retry lines, the joiners of causes.
    void chineseEverywhere_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings");  // the settings file; "/" makes it a folder; empty: none
        QTest::addColumn<bool>("hostSet");         // SONG_DOWNLOADER_SERVICE_HOST set to the stand-in
        QTest::addColumn<QString>("line");         // the first line on stderr, %1 the settings file
        QTest::newRow("retry of details")
            << QStringList{"get", "fault:details-503", "--retries", "1"} << QByteArray() << true
            << QStringLiteral("重试      QQ fault:details-503 #0（详情）：服务应答 503 Service Unavailable；0.0 秒后第 "
                              "2 次尝试，共 2 次");
        QTest::newRow("retry of a search")
            << QStringList{"search", "fault:search-503", "--retries", "1"} << QByteArray() << true
            << QStringLiteral("重试      QQ fault:search-503（搜索）：服务应答 503 Service Unavailable；0.0 秒后第 2 "
                              "次尝试，共 2 次");
        QTest::newRow("every library failed")
            << QStringList{"search", "fault:search-503", "-l", "qq,kw", "--retries", "0"} << QByteArray() << true
            << QStringLiteral("songdl: 所有曲库的搜索都失败了：QQ：服务应答 503 Service Unavailable：down for "
                              "maintenance；酷我：服务应答 503 Service Unavailable：down for maintenance。");
        QTest::newRow("proxy") << QStringList{"search", "x", "--proxy", "::bad"} << QByteArray() << true
                               << QStringLiteral(
                                      "songdl: proxy：“::bad”不是代理地址（host:port 或 scheme://host:port）");
        QTest::newRow("unknown option") << QStringList{"search", "x", "--bogus"} << QByteArray() << true
                                        << QStringLiteral("songdl: 未知选项“bogus”。 （参见 songdl --help）");
        QTest::newRow("no host") << QStringList{"search", "x"} << QByteArray() << false
                                 << QStringLiteral("songdl: 未设置 service_host：请设置 SONG_DOWNLOADER_SERVICE_HOST "
                                                   "或 %1 中的 service_host");
        QTest::newRow("near miss") << QStringList{"search", "x"} << QByteArray("service-host=h\n") << false
                                   << QStringLiteral("songdl: 未设置 service_host：请设置 SONG_DOWNLOADER_SERVICE_HOST "
                                                     "或 %1 中的 service_host（文件中的 service-host 不是设置项；是指 "
                                                     "service_host 吗？）");
        QTest::newRow("an address") << QStringList{"search", "x"} << QByteArray("service_host=http://h:1/\n") << false
                                    << QStringLiteral("songdl: 来自 %1 的 service_host 是网址而不是主机：请去掉协议和"
                                                      "末尾的“/”，写成 service_host=h:1");
        QTest::newRow("a folder") << QStringList{"search", "x"} << QByteArray("/") << true
                                  << QStringLiteral("songdl: 设置文件 %1 是文件夹，不是文件");
        QTest::newRow("a warning") << QStringList{"search", "晴天"} << QByteArray("fromat=1\n") << true
                                   << QStringLiteral("songdl: 警告：%1 中的 fromat 不是设置项，已忽略；是指 [songdl] "
                                                     "中的 format 吗？");
        QTest::newRow("a switch") << QStringList{"search", "x"} << QByteArray("[songdl]\ntags=maybe\n") << true
                                  << QStringLiteral("songdl: %1 的 [songdl] 中的 tags：需要 true 或 false（yes/no、"
                                                    "on/off、1/0），而不是“maybe”。");
    }

    void chineseEverywhere()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(bool, hostSet);
        QFETCH(QString, line);
        const QString folder = home_.filePath(QStringLiteral("config/song-downloader"));
        QVERIFY(QDir().mkpath(folder));
        const QString ini = folder + QStringLiteral("/settings.ini");
        if (settings == "/")
            QVERIFY(QDir().mkpath(ini));
        else if (!settings.isEmpty())
            QVERIFY(writeFile(ini, settings));
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        if (!hostSet)
            env.remove(QStringLiteral("SONG_DOWNLOADER_SERVICE_HOST"));
        const Run run = songdl(arguments, {}, env);
        QDir(ini).removeRecursively();
        QFile::remove(ini);
        QCOMPARE(lines(run.err).value(0), QString(line).replace(QLatin1String("%1"), ini));
    }

    // A failed track says why in the messages' language; its JSON reason stays English.
    void failureInTheMessagesLanguage()
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        const Run run = songdl({"get", "fault:details-format-missing"}, {}, env);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            lines(run.out).first().endsWith(QStringLiteral("：没有 128MP3 格式；这首歌提供 24AAC, 320MP3, APE, MV")),
            run.out.constData());
        const Run json = songdl({"get", "fault:details-format-missing", "--json"}, {}, env);
        QCOMPARE(json.exitCode, 1);
        QCOMPARE(jsonLines(json.out).first().value("reason").toString(),
                 QStringLiteral("no 128MP3 format; this song offers 24AAC, 320MP3, APE, MV"));
    }

    // Every mistake in the command line is found before any request: one line on stderr, exit 2.
    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("no command") << QStringList() << QByteArray();
        QTest::newRow("unknown command") << QStringList{"fetch", "x"} << QByteArray();
        QTest::newRow("two queries") << QStringList{"search", "a", "b"} << QByteArray();
        QTest::newRow("unknown option") << QStringList{"get", "x", "--fast"} << QByteArray();
        QTest::newRow("unknown library") << QStringList{"search", "x", "-l", "QQ音乐"} << QByteArray();
        QTest::newRow("library misspelt") << QStringList{"search", "x", "-l", "QQQ"} << QByteArray();
        QTest::newRow("one of the formats unknown") << QStringList{"get", "x", "-f", "APE/WAV"} << QByteArray();
        QTest::newRow("empty format in the list") << QStringList{"get", "x", "-f", "APE/"} << QByteArray();
        QTest::newRow("archive with search") << QStringList{"search", "x", "--archive", "a"} << QByteArray();
        QTest::newRow("archive in a missing folder")
            << QStringList{"get", "x", "--archive", "no/such/folder/archive"} << QByteArray();
        QTest::newRow("unknown format") << QStringList{"get", "x", "-f", "999MP3"} << QByteArray();
        QTest::newRow("format of search") << QStringList{"search", "x", "-f", "APE"} << QByteArray();
        QTest::newRow("rows backwards") << QStringList{"get", "x", "-n", "2-1"} << QByteArray();
        QTest::newRow("row past fifteen") << QStringList{"get", "x", "-n", "15"} << QByteArray();
        QTest::newRow("rows not numbers") << QStringList{"get", "x", "-n", "a"} << QByteArray();
        QTest::newRow("no jobs") << QStringList{"get", "x", "-j", "0"} << QByteArray();
        QTest::newRow("seventeen jobs") << QStringList{"get", "x", "-j", "17"} << QByteArray();
        QTest::newRow("missing batch file") << QStringList{"batch", "no-such-file"} << QByteArray();
    }

    void badUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        const Run run = songdl(arguments, input);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("songdl: "), run.err.constData());
        QCOMPARE(requests().size(), 0);
        QCOMPARE(filesHere(), QStringList());
    }

    void helpAndVersion()
    {
        const Run version = songdl({"--version"});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, QByteArray("songdl 0.1.0\n"));
        const Run help = songdl({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains("batch FILE") && help.out.contains("--skip-existing"));
        QVERIFY(help.out.contains("--archive <FILE>") && help.out.contains("APE/320MP3/128MP3")
                && help.out.contains("[songdl]"));
        // Named as its users call it, not by the path it was started by.
        QVERIFY2(help.out.startsWith("Usage: songdl [options] command argument\n"), help.out.constData());
    }

    // Under a Chinese locale Qt's own words on the command line are Chinese too.
    void qtWordsInChinese()
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        const Run help = songdl({"--help"}, {}, env);
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.startsWith(QStringLiteral("用法：songdl [选项] command argument\n").toUtf8()),
                 help.out.constData());
        const Run bogus = songdl({"--bogus"}, {}, env);
        QCOMPARE(bogus.exitCode, 2);
        QCOMPARE(QString::fromUtf8(bogus.err), QStringLiteral("songdl: 未知选项“bogus”。 （参见 songdl --help）\n"));
    }

    // The same settings as the window: a bad one stops songdl with one line, never the token.
    void badSettings_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("token");
        QTest::newRow("host with a space") << QStringLiteral("bad host") << kToken;
        QTest::newRow("no host") << QString() << kToken;
        QTest::newRow("token too short") << standin_.serviceHost << kToken.left(255);
        QTest::newRow("token upper case") << standin_.serviceHost << kToken.toUpper();
    }

    void badSettings()
    {
        QFETCH(QString, host);
        QFETCH(QString, token);
        const Run run = songdl({"search", "x"}, {}, environment(host, token));
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(!run.err.contains(token.left(255).toLatin1()));
        QCOMPARE(requests().size(), 0);
    }

    // A settings file holding the token that group or others can read: one line of warning,
    // and the run goes on. Read by its owner alone: no warning.
    void readableSettingsFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("warned");
        QTest::newRow("0644") << 0644 << true;
        QTest::newRow("0600") << 0600 << false;
    }

    void readableSettingsFile()
    {
        QFETCH(int, mode);
        QFETCH(bool, warned);
        const QString folder = home_.filePath(QStringLiteral("config/song-downloader"));
        QVERIFY(QDir().mkpath(folder));
        const QString ini = folder + QStringLiteral("/settings.ini");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("service_host=" + standin_.serviceHost.toLatin1() + "\ncookie_token=" + kToken.toLatin1() + "\n");
        file.close();
        QVERIFY(::chmod(QFile::encodeName(ini).constData(), static_cast<mode_t>(mode)) == 0);
        QProcessEnvironment env = environment({}, {});
        env.remove(QStringLiteral("SONG_DOWNLOADER_SERVICE_HOST"));
        env.remove(QStringLiteral("SONG_DOWNLOADER_COOKIE_TOKEN"));
        const Run run = songdl({"search", "晴天"}, {}, env);
        QFile::remove(ini);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("晴天"));
        QCOMPARE(run.err.count('\n'), warned ? 1 : 0);
        if (warned)
            QVERIFY(run.err.startsWith("songdl: ") && run.err.contains(QFile::encodeName(ini)));
    }

    // Each of the stand-in's retry faults is used by one row only: it counts its requests
    // for the whole run of the stand-in.

    // An exchange answered "later" is tried again and lands; each retry is one line on
    // standard error naming the step, the cause, the attempt and the wait.
    void retryLands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("target");  // the request tried again
        QTest::addColumn<QStringList>("retrying");
        QTest::addColumn<QString>("saved");  // the track saved, with the fault's media; empty for search
        const QString service = QStringLiteral("the service answered ");
        QTest::newRow("search 429 twice")
            << QStringList{"search", "fault:search-429-twice"} << QStringLiteral("/music/api.php?search=qq")
            << QStringList{"retrying   QQ fault:search-429-twice (search): " + service
                               + "429 Too Many Requests; attempt 2 of 4 in 1.0 s",
                           "retrying   QQ fault:search-429-twice (search): " + service
                               + "429 Too Many Requests; attempt 3 of 4 in 1.0 s"}
            << QString();
        QTest::newRow("search cut once")
            << QStringList{"search", "fault:search-cut-once"} << QStringLiteral("/music/api.php?search=qq")
            << QStringList{"retrying   QQ fault:search-cut-once (search): " + standin_.serviceHost
                           + " closed the connection before the answer was whole; attempt 2 of 4 in 0.0 s"}
            << QString();
        QTest::newRow("details 503 twice")
            << QStringList{"get", "fault:details-503-x2", "--no-tags"} << QStringLiteral("/music/api.php?get_song=qq")
            << QStringList{"retrying   QQ fault:details-503-x2 #0 (details): " + service
                               + "503 Service Unavailable; attempt 2 of 4 in 0.0 s",
                           "retrying   QQ fault:details-503-x2 #0 (details): " + service
                               + "503 Service Unavailable; attempt 3 of 4 in 0.0 s"}
            << QStringLiteral("details-503-x2");
        QTest::newRow("address 429 with a date")
            << QStringList{"get", "fault:address-429-date", "--no-tags"}
            << QStringLiteral("/music/api.php?url=fault.address-429-date&fmt=128MP3")
            << QStringList{QStringLiteral("retrying   QQ fault:address-429-date #0 (address): ") + service
                           + "429 Too Many Requests; attempt 2 of 4 in"}
            << QStringLiteral("address-429-date");
        QTest::newRow("media 429 twice")
            << QStringList{"get", "fault:media-429-twice", "--no-tags"}
            << QStringLiteral("/media/fault/media-429-twice/128MP3")
            << QStringList{QStringLiteral("retrying   QQ fault:media-429-twice #0 (media): the media host "),
                           QStringLiteral("retrying   QQ fault:media-429-twice #0 (media): the media host ")}
            << QStringLiteral("media-429-twice");
    }

    void retryLands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, target);
        QFETCH(QStringList, retrying);
        QFETCH(QString, saved);
        const Run run = songdl(arguments);
        QCOMPARE(run.exitCode, 0);
        // The retrying lines (a run that lands has nothing else to say on standard error).
        const QStringList err = lines(run.err).filter(QRegularExpression(QStringLiteral("^retrying ")));
        QCOMPARE(err.size(), retrying.size());
        for (int i = 0; i < err.size(); ++i)
            QVERIFY2(err.at(i).startsWith(retrying.at(i)), qPrintable(err.at(i)));
        int asked = 0;
        for (const QJsonObject& request : requests())
            asked += request.value("target").toString() == target ? 1 : 0;
        QCOMPARE(asked, retrying.size() + 1);
        if (saved.isEmpty()) {
            QVERIFY(run.out.contains("好歌1"));
            return;
        }
        QCOMPARE(filesHere(), QStringList{QStringLiteral("故障__替身.MP3")});
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")),
                 QByteArray::fromStdString(mediaBytes("fault." + saved.toStdString(), "128MP3")));
    }

    // A media transfer broken after half its body, whose request for the rest is answered
    // 503, is tried again with the same Range and If-Range and saved whole. The request for
    // the rest is a retry of its own, within the first attempt.
    void mediaRetryResumes()
    {
        const Run run = songdl({"get", "fault:media-resume-503", "--no-tags", "--json"});
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(events(out),
                 QStringList({QStringLiteral("retrying "), QStringLiteral("retrying "),
                              QStringLiteral("saved 故障__替身.MP3")}));
        const QJsonObject reconnect = out.first();
        QCOMPARE(reconnect.value("step").toString(), QStringLiteral("media"));
        QCOMPARE(reconnect.value("attempt").toInt(), 1);
        QCOMPARE(reconnect.value("request").toInt(), 2);
        QCOMPARE(reconnect.value("requests").toInt(), 4);
        const qint64 half = QByteArray::fromStdString(mediaBytes("fault.media-resume-503", "128MP3")).size() / 2;
        QCOMPARE(reconnect.value("from_byte").toInteger(), half);
        const QJsonObject retry = out.at(1);
        QVERIFY(!retry.contains(QLatin1String("request")));
        QCOMPARE(retry.value("step").toString(), QStringLiteral("media"));
        QCOMPARE(retry.value("attempt").toInt(), 2);
        QCOMPARE(retry.value("of").toInt(), 4);
        QCOMPARE(retry.value("cause").toString(), QStringLiteral("http-status"));
        QVERIFY(retry.value("reason").toString().endsWith(QLatin1String("answered 503 Service Unavailable")));
        QVERIFY(retry.value("wait_ms").toInt() >= 0 && retry.value("wait_ms").toInt() < 1000);
        QCOMPARE(retry.value("query").toString(), QStringLiteral("fault:media-resume-503"));
        QCOMPARE(retry.value("library").toString(), QStringLiteral("qq"));
        QCOMPARE(retry.value("row").toInt(), 0);
        const QByteArray media = QByteArray::fromStdString(mediaBytes("fault.media-resume-503", "128MP3"));
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")), media);
        QStringList ranges;
        for (const QJsonObject& request : requests()) {
            if (request.value("port") != QLatin1String("raw"))
                continue;
            QString range;
            for (const QJsonValue& header : request.value("headers").toArray()) {
                if (header.toArray().at(0).toString().compare(QLatin1String("Range"), Qt::CaseInsensitive) == 0)
                    range = header.toArray().at(1).toString();
            }
            ranges << range;
        }
        const QString rest = QStringLiteral("bytes=%1-").arg(media.size() / 2);
        QCOMPARE(ranges, QStringList({QString(), rest, rest}));
    }

    // --retries 0 (or retries=0 in the settings) asks once; fewer retries than the fault
    // needs end with the attempts made named.
    void retriesLimited_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("failed");
        const QString reason = QStringLiteral("the service answered 503 Service Unavailable");
        QTest::newRow("--retries 0") << QStringList{"get", "fault:address-503-x2", "-q", "--retries", "0"}
                                     << QByteArray()
                                     << QStringLiteral("/music/api.php?url=fault.address-503-x2&fmt=128MP3") << 1
                                     << "failed     QQ fault:address-503-x2 #0 (故障 by 替身, 128MP3): " + reason;
        QTest::newRow("retries=0 in the settings")
            << QStringList{"get", "fault:search-503-x2", "-q"} << QByteArray("[songdl]\nretries=0\n")
            << QStringLiteral("/music/api.php?search=qq") << 1
            << "failed     QQ fault:search-503-x2 #0 (128MP3): " + reason;
        QTest::newRow("--retries 1")
            << QStringList{"get", "fault:details-429-twice", "-q", "--retries", "1"} << QByteArray()
            << QStringLiteral("/music/api.php?get_song=qq") << 2
            << QStringLiteral("failed     QQ fault:details-429-twice #0 (128MP3): the service answered 429 Too Many "
                              "Requests after 2 attempts");
    }

    void retriesLimited()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(QString, target);
        QFETCH(int, asked);
        QFETCH(QString, failed);
        const Run run = settings.isEmpty() ? songdl(arguments) : withSettingsFile(settings, arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lines(run.out).value(0), failed);
        // A retrying line for each attempt after the first; the failure itself is there too.
        QCOMPARE(lines(run.err).filter(QRegularExpression(QStringLiteral("^retrying "))).size(), asked - 1);
        QCOMPARE(lines(run.err).filter(QRegularExpression(QStringLiteral("^failed "))), QStringList{failed});
        int sent = 0;
        for (const QJsonObject& request : requests())
            sent += request.value("target").toString() == target ? 1 : 0;
        QCOMPARE(sent, asked);
        QCOMPARE(filesHere(), QStringList());
    }

    void badRetries_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("negative") << QStringLiteral("-1");
        QTest::newRow("too many") << QStringLiteral("101");
        QTest::newRow("not a number") << QStringLiteral("many");
    }

    void badRetries()
    {
        QFETCH(QString, value);
        const Run run = songdl({"search", "晴天", "--retries", value});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err,
                 "songdl: --retries wants a number from 0 to 100, not \"" + value.toUtf8()
                     + "\". (see songdl --help)\n");
        QVERIFY(requests().isEmpty());
    }

    // A Retry-After past 120 s is not waited for: the exchange fails at once, naming it.
    void retryAfterTooLong_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("out");
        const QString wait = QStringLiteral("the service asked to wait 600 s before trying again");
        QTest::newRow("search") << QStringList{"search", "fault:search-429-wait-600"}
                                << "songdl: The search failed: " + wait + ".\n"
                                << QString();
        // A failure is on standard error too.
        const QString failed = "failed     QQ fault:details-429-wait-600 #0 (128MP3): " + wait + "\n";
        QTest::newRow("details") << QStringList{"get", "fault:details-429-wait-600", "-q"} << failed << failed;
    }

    void retryAfterTooLong()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, err);
        QFETCH(QString, out);
        QElapsedTimer clock;
        clock.start();
        const Run run = songdl(arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.err), err);
        if (!out.isEmpty())
            QCOMPARE(lines(run.out).value(0) + QLatin1Char('\n'), out);
        QVERIFY(clock.elapsed() < 30'000);  // nothing near the 600 s was waited
    }

    // A stop signal during the wait before a retry ends the run at once with the stop's status.
    void stopDuringRetryWait_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("SIGINT in the details' wait")
            << int(SIGINT) << 130 << QStringList{"get", "fault:details-429-wait-100", "--json"};
        QTest::newRow("SIGTERM in the media's wait")
            << int(SIGTERM) << 143 << QStringList{"get", "fault:media-429-wait-100", "--json"};
        QTest::newRow("SIGINT in the search's wait")
            << int(SIGINT) << 130 << QStringList{"search", "fault:search-429-wait-100"};
    }

    void stopDuringRetryWait()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFETCH(QStringList, arguments);
        QProcess process;
        prepare(process, arguments, environment(standin_.serviceHost, kToken));
        process.start();
        process.closeWriteChannel();
        QByteArray seen;
        const auto retrying = [&] {
            seen += process.readAllStandardOutput() + process.readAllStandardError();
            return seen.contains("retrying");
        };
        QTRY_VERIFY_WITH_TIMEOUT(retrying(), 20'000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), signal);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(clock.elapsed() < 20'000);  // the 100 s wait was not sat out
        QCOMPARE(filesHere(), QStringList());
        if (arguments.first() == QLatin1String("get")) {
            const QList<QJsonObject> out = jsonLines(seen + run.out);
            QCOMPARE(events(out), QStringList({QStringLiteral("retrying "), QStringLiteral("stopped ")}));
            QCOMPARE(untimed(out.last()), summary(0, 0, 0, 1, true));
        }
    }

    void batchRetriesLoseNothing_data()
    {
        QTest::addColumn<bool>("behindProxy");
        // The stand-in counts a fault's requests for the whole run: each row its own fault.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("retries");
        QTest::newRow("direct") << false << "details-429-x3"
                                << "128MP3" << 3;
        QTest::newRow("behind a proxy") << true << "address-429-twice"
                                        << "320MP3" << 2;
    }

    // 429s in a row hold up one track of a batch; every track is still saved, also when every
    // exchange goes through a proxy.
    void batchRetriesLoseNothing()
    {
        QFETCH(bool, behindProxy);
        QFETCH(QString, fault);
        QFETCH(QString, format);
        QFETCH(int, retries);
        const Proxy proxy = behindProxy ? startProxy(home_.path()) : Proxy();
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        if (behindProxy)
            env.insert(QStringLiteral("http_proxy"), proxy.host);
        const Run run = songdl({"batch", "-", "--json", "--no-tags", "-j", "2", "-f", format},
                               "fault:" + fault.toUtf8() + "\nsized:1024:a\nsized:1024:b\n", env);
        QCOMPARE(run.exitCode, 0);
        // Every request the service and the media host saw came through the proxy.
        if (behindProxy)
            QCOMPARE(proxy.requests().size(), requests().size());
        const QList<QJsonObject> out = jsonLines(run.out);
        QStringList seen = events(out);
        seen.sort();
        QStringList expected(retries, QStringLiteral("retrying "));
        expected << QStringLiteral("saved sized a__替身.MP3") << QStringLiteral("saved sized b__替身.MP3")
                 << QStringLiteral("saved 故障__替身.MP3");
        QCOMPARE(seen, expected);
        QCOMPARE(untimed(out.last()).value("saved").toInt(), 3);
        QCOMPARE(untimed(out.last()).value("failed").toInt(), 0);
        QCOMPARE(filesHere(),
                 QStringList({QStringLiteral("sized a__替身.MP3"), QStringLiteral("sized b__替身.MP3"),
                              QStringLiteral("故障__替身.MP3")}));
        QCOMPARE(contentsOf(QStringLiteral("故障__替身.MP3")),
                 QByteArray::fromStdString(mediaBytes("fault." + fault.toStdString(), format.toStdString())));
    }
};

QTEST_GUILESS_MAIN(SongdlTest)
#include "test_songdl.moc"
