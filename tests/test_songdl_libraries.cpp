// SPDX-License-Identifier: MIT
// The real songdl searching several libraries at once (-l all, -l QQ,网易) against the
// stand-in: the merged table, JSON rows naming their library, a library whose search fails
// while the others answer, get and batch going on to the next library when one lacks the
// format, --prefer, and the requests the stand-in received.

#include "songdl_fixture.h"

#include <QJsonArray>
#include <QTest>

#include <algorithm>

using namespace songdl_test;

namespace {

// The library keys of the searches the stand-in received, in the order received.
QStringList searchedLibraries(const QList<QJsonObject>& requests)
{
    QStringList keys;
    for (const QJsonObject& request : requests) {
        const QString target = request.value("target").toString();
        if (target.startsWith(QLatin1String("/music/api.php?search=")))
            keys << target.mid(int(qstrlen("/music/api.php?search=")));
    }
    return keys;
}

// The songs whose details the stand-in was asked for, in the order asked.
QStringList detailsAsked(const QList<QJsonObject>& requests)
{
    QStringList mids;
    static const QRegularExpression mid(QStringLiteral("(?:^|&)mid=([^&]*)"));
    for (const QJsonObject& request : requests) {
        if (!request.value("target").toString().startsWith(QLatin1String("/music/api.php?get_song=")))
            continue;
        mids << mid.match(request.value("body").toString()).captured(1);
    }
    return mids;
}

QString savedLine(const QString& name, const char* mid, const char* format, const QString& library)
{
    return QStringLiteral("saved      %1  (%2 bytes, from %3)")
        .arg(name)
        .arg(catalogueMedia(mid, format).size())
        .arg(library);
}

}  // namespace

class SongdlLibrariesTest : public SongdlFixture {
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // One table: a library column, rows numbered across the libraries in the order named,
    // each library's songs in the service's order; a library that found nothing adds none.
    void searchAllOneTable()
    {
        const Run run = songdl({"search", "周杰伦", "-l", "all"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out),
                 QStringList({
                     QStringLiteral("#  Library  Title                Singer  Album"),
                     QStringLiteral("0  QQ       晴天<sup>Live</sup>  周杰伦  魔天伦 世界巡回演唱会"),
                     QStringLiteral("1  虾米     星晴                 周杰伦  Jay"),
                     QStringLiteral("2  网易     雨下一整晚           周杰伦  跨时代"),
                 }));
        QCOMPARE(run.err, QByteArray());
        // Every library searched, each once.
        QStringList searched = searchedLibraries(requests());
        searched.sort();
        QCOMPARE(searched, QStringList({"bd", "kg", "kw", "qq", "wy", "xm"}));
    }

    // A list in any letter case, labels and keys mixed: the rows follow the list's order.
    void searchListOrder_data()
    {
        QTest::addColumn<QString>("libraries");
        QTest::addColumn<QStringList>("table");
        QTest::newRow("labels") << QStringLiteral("网易,QQ")
                                << QStringList{QStringLiteral("#  Library  Title                Singer  Album"),
                                               QStringLiteral("0  网易     雨下一整晚           周杰伦  跨时代"),
                                               QStringLiteral(
                                                   "1  QQ       晴天<sup>Live</sup>  周杰伦  魔天伦 世界巡回演唱会")};
        QTest::newRow("keys in capitals") << QStringLiteral("XM,wY")
                                          << QStringList{QStringLiteral("#  Library  Title       Singer  Album"),
                                                         QStringLiteral("0  虾米     星晴        周杰伦  Jay"),
                                                         QStringLiteral("1  网易     雨下一整晚  周杰伦  跨时代")};
        QTest::newRow("found in one")
            << QStringLiteral("kw,qq,kg")
            << QStringList{QStringLiteral("#  Library  Title                Singer  Album"),
                           QStringLiteral("0  QQ       晴天<sup>Live</sup>  周杰伦  魔天伦 世界巡回演唱会")};
    }

    void searchListOrder()
    {
        QFETCH(QString, libraries);
        QFETCH(QStringList, table);
        const Run run = songdl({"search", "周杰伦", "-l", libraries});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out), table);
        QCOMPARE(run.err, QByteArray());
    }

    // Nothing in any library: the one line of a search that found nothing.
    void searchAllNothing()
    {
        const Run run = songdl({"search", "没有这首歌", "-l", "all"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out), QStringList{QStringLiteral("No songs found.")});
        QCOMPARE(run.err, QByteArray());
    }

    // JSON: every row names its library by label; index counts across the libraries.
    void searchJsonRows()
    {
        const Run run = songdl({"search", "周杰伦", "-l", "all", "--json"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(jsonLines(run.out),
                 (QList<QJsonObject>{
                     {{"index", 0},
                      {"library", "QQ"},
                      {"title", QStringLiteral("晴天<sup>Live</sup>")},
                      {"singer", QStringLiteral("周杰伦")},
                      {"album", QStringLiteral("魔天伦 世界巡回演唱会")},
                      {"id", "qq001"}},
                     {{"index", 1},
                      {"library", QStringLiteral("虾米")},
                      {"title", QStringLiteral("星晴")},
                      {"singer", QStringLiteral("周杰伦")},
                      {"album", "Jay"},
                      {"id", "xm001"}},
                     {{"index", 2},
                      {"library", QStringLiteral("网易")},
                      {"title", QStringLiteral("雨下一整晚")},
                      {"singer", QStringLiteral("周杰伦")},
                      {"album", QStringLiteral("跨时代")},
                      {"id", "wy006"}},
                 }));
        // One library: its rows name it too.
        const Run one = songdl({"search", "月", "-l", "kw", "--json"});
        QCOMPARE(one.exitCode, 0);
        const QList<QJsonObject> rows = jsonLines(one.out);
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).value("library").toString(), QStringLiteral("酷我"));
            QCOMPARE(rows.at(i).value("index").toInt(), i);
        }
    }

    // A library whose search fails is named with its cause on stderr, the others still
    // answer, and the exit status says a search failed.
    void searchOneLibraryFails()
    {
        // The cause as songdl words it for that fault.
        const Run alone = songdl({"search", "fault:search-notjson", "-l", "kw"});
        QCOMPARE(alone.exitCode, 1);
        QVERIFY(alone.err.startsWith("songdl: The search failed: "));
        const QByteArray cause = alone.err.mid(int(qstrlen("songdl: The search failed: ")));
        logStart_ = QFileInfo(logPath_).size();

        const Run run = songdl({"search", "fault-in-kw:search-notjson:周杰伦", "-l", "all"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "songdl: 酷我: the search failed: " + cause);
        QCOMPARE(lines(run.out),
                 QStringList({
                     QStringLiteral("#  Library  Title                Singer  Album"),
                     QStringLiteral("0  QQ       晴天<sup>Live</sup>  周杰伦  魔天伦 世界巡回演唱会"),
                     QStringLiteral("1  虾米     星晴                 周杰伦  Jay"),
                     QStringLiteral("2  网易     雨下一整晚           周杰伦  跨时代"),
                 }));
        const Run json = songdl({"search", "fault-in-kw:search-notjson:周杰伦", "-l", "all", "--json"});
        QCOMPARE(json.exitCode, 1);
        QCOMPARE(json.err, "songdl: 酷我: the search failed: " + cause);
        QCOMPARE(jsonLines(json.out).size(), 3);
    }

    // Every library failing: one line naming each with its cause, nothing on stdout.
    void searchEveryLibraryFails()
    {
        const Run alone = songdl({"search", "fault:search-notjson", "-l", "qq"});
        const QByteArray cause = alone.err.mid(int(qstrlen("songdl: The search failed: "))).chopped(2);  // ".\n"
        const Run run = songdl({"search", "fault:search-notjson", "-l", "QQ,kw"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(lines(run.err),
                 QStringList{QStringLiteral("songdl: The search failed in every library: QQ: %1; 酷我: %1.")
                                 .arg(QString::fromUtf8(cause))});
    }

    // Each library's search is tried again under the same rules, its retry line naming it.
    void searchRetryNamesTheLibrary()
    {
        const Run run = songdl({"search", "fault-in-xm:search-429-twice:周杰伦", "-l", "all"});
        QCOMPARE(run.exitCode, 0);
        const QString retrying = QStringLiteral("retrying   虾米 fault-in-xm:search-429-twice:周杰伦 (search): the "
                                                "service answered 429 Too Many Requests; attempt %1 of 4 in 1.0 s");
        QCOMPARE(lines(run.err), QStringList({retrying.arg(2), retrying.arg(3)}));
        // 虾米's answer, once it comes, is the fault's three songs.
        QCOMPARE(lines(run.out),
                 QStringList({
                     QStringLiteral("#  Library  Title                Singer  Album"),
                     QStringLiteral("0  QQ       晴天<sup>Live</sup>  周杰伦  魔天伦 世界巡回演唱会"),
                     QStringLiteral("1  虾米     好歌1                替身    故障集"),
                     QStringLiteral("2  虾米     好歌2                替身    故障集"),
                     QStringLiteral("3  虾米     好歌3                替身    故障集"),
                     QStringLiteral("4  网易     雨下一整晚           周杰伦  跨时代"),
                 }));
        QCOMPARE(searchedLibraries(requests()).count(QStringLiteral("xm")), 3);
    }

    // A library list that cannot be used: refused before any request, exit 2.
    void badLibraryList_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        const QString see = QStringLiteral(" (see songdl --help)");
        QTest::newRow("unknown in a list")
            << QStringList{"search", "周杰伦", "-l", "QQ,kq"}
            << QStringLiteral("songdl: Unknown library \"kq\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy.")
                + see;
        QTest::newRow("empty in a list")
            << QStringList{"search", "周杰伦", "-l", "QQ,"}
            << QStringLiteral("songdl: Unknown library \"\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy.")
                + see;
        QTest::newRow("named twice") << QStringList{"get", "周杰伦", "-l", "QQ,wy,qq"}
                                     << QStringLiteral("songdl: Library \"qq\" is named twice.") + see;
        QTest::newRow("all in a list")
            << QStringList{"search", "周杰伦", "-l", "all,QQ"}
            << QStringLiteral("songdl: Unknown library \"all\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy.")
                + see;
        QTest::newRow("prefer unknown")
            << QStringList{"get", "周杰伦", "-l", "all", "--prefer", "网易,kq"}
            << QStringLiteral("songdl: Unknown library \"kq\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy.")
                + see;
        QTest::newRow("prefer for search") << QStringList{"search", "周杰伦", "-l", "all", "--prefer", "wy"}
                                           << QStringLiteral("songdl: --prefer does not apply to search.") + see;
    }

    void badLibraryList()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run run = songdl(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(lines(run.err), QStringList{error});
        QCOMPARE(requests().size(), 0);
    }

    // get without -n: row 0 of the first library whose song has a wanted format. QQ's song
    // has no APE, 酷我 finds nothing, 虾米's has it: that one is saved, and the line says so.
    void getGoesOnToTheNextLibrary()
    {
        const Run run = songdl({"get", "备选", "-l", "all", "-f", "APE", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        const QString name = QStringLiteral("备选之歌 (Live)__轮换乐队.APE");
        QCOMPARE(lines(run.out).value(0), savedLine(name, "xm007", "APE", QStringLiteral("虾米")));
        QCOMPARE(untimedLine(lines(run.out).value(1)), QStringLiteral("1 saved, 0 replaced, 0 skipped, 0 failed"));
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(contentsAt(name.toUtf8()), catalogueMedia("xm007", "APE"));
        QCOMPARE(namesHere(), QList<QByteArray>{name.toUtf8()});
        const QList<QJsonObject> asked = requests();
        QStringList searched = searchedLibraries(asked);
        searched.sort();
        // Searched in order (酷我's ahead of need, with QQ's) up to the one that served: those
        // after it are never asked.
        QCOMPARE(searched, QStringList({"kw", "qq", "xm"}));
        // QQ's details read and passed over; 网易's never asked for.
        QCOMPARE(detailsAsked(asked), QStringList({"qq008", "xm007"}));
        QCOMPARE(mediaTargets(), QStringList{QStringLiteral("/media/xm007/APE")});
    }

    // JSON: the track's library is the one that served, by key.
    void getJsonNamesTheServingLibrary()
    {
        const Run run = songdl({"get", "备选", "-l", "QQ,网易", "-f", "MV", "--no-tags", "--json"});
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> out = jsonLines(run.out);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).value("event").toString(), QStringLiteral("saved"));
        QCOMPARE(out.at(0).value("library").toString(), QStringLiteral("wy"));
        QCOMPARE(out.at(0).value("query").toString(), QStringLiteral("备选"));
        QCOMPARE(out.at(0).value("row").toInt(), 0);
        QCOMPARE(out.at(0).value("format").toString(), QStringLiteral("MV"));
        QCOMPARE(contentsAt("备选之歌 Remix__轮换乐队.MP4"), catalogueMedia("wy007", "MV"));
    }

    // --prefer: the libraries it names are tried first, in its order; the rest follow.
    void getPrefer_data()
    {
        QTest::addColumn<QString>("prefer");
        QTest::addColumn<QString>("formats");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("details");
        QTest::newRow("网易 first") << QStringLiteral("网易") << QStringLiteral("128MP3")
                                    << savedLine(QStringLiteral("备选之歌 Remix__轮换乐队.MP3"), "wy007", "128MP3",
                                                 QStringLiteral("网易"))
                                    << QStringList{"wy007"};
        QTest::newRow("kg then xm") << QStringLiteral("kg,xm") << QStringLiteral("128MP3")
                                    << savedLine(QStringLiteral("备选之歌 (Live)__轮换乐队.MP3"), "xm007", "128MP3",
                                                 QStringLiteral("虾米"))
                                    << QStringList{"xm007"};
        QTest::newRow("wy then the rest, MV only at wy")
            << QStringLiteral("WY") << QStringLiteral("APE/MV")
            << QStringLiteral("saved      备选之歌 Remix__轮换乐队.MP4  (MV, %1 bytes, from 网易)")
                   .arg(catalogueMedia("wy007", "MV").size())
            << QStringList{"wy007"};
        QTest::newRow("qq lacks, xm next in -l order")
            << QStringLiteral("qq") << QStringLiteral("320MP3")
            << savedLine(QStringLiteral("备选之歌 (Live)__轮换乐队.MP3"), "xm007", "320MP3", QStringLiteral("虾米"))
            << QStringList{"qq008", "xm007"};
    }

    void getPrefer()
    {
        QFETCH(QString, prefer);
        QFETCH(QString, formats);
        QFETCH(QString, line);
        QFETCH(QStringList, details);
        const Run run = songdl({"get", "备选", "-l", "all", "--prefer", prefer, "-f", formats, "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out).value(0), line);
        QCOMPARE(detailsAsked(requests()), details);
    }

    // No library has the format: the track fails naming each library tried and why.
    void getNoLibraryServes()
    {
        const Run run = songdl({"get", "备选", "-l", "qq,kw,xm", "-f", "24AAC", "--no-tags"});
        QCOMPARE(run.exitCode, 1);
        const QString failed = QStringLiteral("failed     QQ,酷我,虾米 备选 #0 (24AAC): no library served it: QQ: no "
                                              "24AAC format; this song offers 128MP3; 酷我: the search found no song; "
                                              "虾米: no 24AAC format; this song offers 128MP3, 320MP3, APE");
        QCOMPARE(lines(run.out).value(0), failed);
        QCOMPARE(lines(run.err).value(0), failed);
        QCOMPARE(namesHere(), QList<QByteArray>());

        const Run json = songdl({"get", "备选", "-l", "qq,kw,xm", "-f", "24AAC", "--json"});
        QCOMPARE(json.exitCode, 1);
        const QJsonObject event = jsonLines(json.out).value(0);
        QCOMPARE(event.value("event").toString(), QStringLiteral("failed"));
        QCOMPARE(event.value("library").toString(), QStringLiteral("qq"));
        QCOMPARE(event.value("cause").toString(), QStringLiteral("format-missing"));
        QCOMPARE(event.value("tried").toArray(),
                 (QJsonArray{
                     QJsonObject{{"library", "qq"},
                                 {"id", "qq008"},
                                 {"cause", "format-missing"},
                                 {"reason", "no 24AAC format; this song offers 128MP3"}},
                     QJsonObject{{"library", "kw"}, {"cause", "no-song"}, {"reason", "the search found no song"}},
                     QJsonObject{{"library", "xm"},
                                 {"id", "xm007"},
                                 {"cause", "format-missing"},
                                 {"reason", "no 24AAC format; this song offers 128MP3, 320MP3, APE"}},
                 }));
    }

    // A library whose search fails is passed over like one that found nothing.
    void getPassesOverAFailedSearch()
    {
        const Run run = songdl({"get", "fault-in-qq:search-notjson:备选", "-l", "QQ,虾米", "-f", "APE", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out).value(0),
                 savedLine(QStringLiteral("备选之歌 (Live)__轮换乐队.APE"), "xm007", "APE", QStringLiteral("虾米")));
        QCOMPARE(detailsAsked(requests()), QStringList{"xm007"});
    }

    // prefer in [songdl]: as --prefer, which wins over it; a bad list stops songdl.
    void preferSetting()
    {
        const Run set = withSettingsFile("[songdl]\nprefer = 网易,xm\n", {"get", "备选", "-l", "all", "--no-tags"});
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(lines(set.out).value(0),
                 savedLine(QStringLiteral("备选之歌 Remix__轮换乐队.MP3"), "wy007", "128MP3", QStringLiteral("网易")));
        const Run won = withSettingsFile("[songdl]\nprefer = 网易\n",
                                         {"get", "备选", "-l", "all", "--prefer", "xm", "--no-tags", "-o", "won"});
        QCOMPARE(won.exitCode, 0);
        QCOMPARE(lines(won.out).value(0),
                 savedLine(QStringLiteral("备选之歌 (Live)__轮换乐队.MP3"), "xm007", "128MP3", QStringLiteral("虾米")));
        const Run bad = withSettingsFile("[songdl]\nprefer = wy,kq\n", {"get", "备选", "-l", "all"});
        QCOMPARE(bad.exitCode, 2);
        QCOMPARE(bad.out, QByteArray());
        const QStringList err = lines(bad.err);
        QCOMPARE(err.size(), 1);
        QVERIFY2(err.at(0).startsWith(QStringLiteral("songdl: prefer in [songdl] of ")), qPrintable(err.at(0)));
        QVERIFY2(err.at(0).endsWith(
                     QStringLiteral(": Unknown library \"kq\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy.")),
                 qPrintable(err.at(0)));
    }

    // -n counts rows across the libraries as the table numbers them.
    void getRowsAcrossLibraries()
    {
        const Run run = songdl({"get", "周杰伦", "-l", "all", "-n", "1-3", "-j", "1", "--no-tags"});
        QCOMPARE(run.exitCode, 1);
        const QStringList out = lines(run.out);
        QCOMPARE(out.value(0),
                 savedLine(QStringLiteral("星晴__周杰伦.MP3"), "xm001", "128MP3", QStringLiteral("虾米")));
        QCOMPARE(out.value(1),
                 savedLine(QStringLiteral("雨下一整晚__周杰伦林迈可.MP3"), "wy006", "128MP3", QStringLiteral("网易")));
        QCOMPARE(out.value(2),
                 QStringLiteral("failed     QQ 周杰伦 #3 (128MP3): the search listed 3 songs, rows 0 to 2"));
        QCOMPARE(detailsAsked(requests()), QStringList({"xm001", "wy006"}));

        const Run json = songdl({"get", "周杰伦", "-l", "all", "-n", "2", "--no-tags", "--json", "-o", "json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject saved = jsonLines(json.out).value(0);
        QCOMPARE(saved.value("event").toString(), QStringLiteral("saved"));
        QCOMPARE(saved.value("library").toString(), QStringLiteral("wy"));
        QCOMPARE(saved.value("row").toInt(), 2);
    }

    // One library: the lines stay as they were, without a library named.
    void getOneLibraryUnchanged()
    {
        const Run run = songdl({"get", "备选", "-l", "xm", "-f", "APE", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out).value(0),
                 QStringLiteral("saved      备选之歌 (Live)__轮换乐队.APE  (%1 bytes)")
                     .arg(catalogueMedia("xm007", "APE").size()));
    }

    // batch -l all: each line's libraries searched in order, the first that has the format
    // serves; a line naming one library, or a list, keeps to those; the archive gets the
    // serving library's key and song, and where its file went.
    void batchAll()
    {
        const Run run = songdl({"batch", "-", "-l", "all", "-f", "APE", "-j", "1", "--no-tags", "--archive", "got.txt"},
                               "备选\nkw\t月亮代表我的心\nqq,wy\t雨\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out).mid(0, 3),
                 QStringList({savedLine(QStringLiteral("备选之歌 (Live)__轮换乐队.APE"), "xm007", "APE",
                                        QStringLiteral("虾米")),
                              QStringLiteral("saved      月亮代表我的心__邓丽君.APE  (%1 bytes)")
                                  .arg(catalogueMedia("kw001", "APE").size()),
                              savedLine(QStringLiteral("雨爱__杨丞琳.APE"), "wy001", "APE", QStringLiteral("网易"))}));
        const QDir here = QDir::current();
        QCOMPARE(lines(contentsAt("got.txt")),
                 QStringList({archiveLine(QStringLiteral("xm xm007"),
                                          here.absoluteFilePath(QStringLiteral("备选之歌 (Live)__轮换乐队.APE"))),
                              archiveLine(QStringLiteral("kw kw001"),
                                          here.absoluteFilePath(QStringLiteral("月亮代表我的心__邓丽君.APE"))),
                              archiveLine(QStringLiteral("wy wy001"),
                                          here.absoluteFilePath(QStringLiteral("雨爱__杨丞琳.APE")))}));
        // Each line's libraries searched up to the one that served (and one ahead of need).
        QStringList searched = searchedLibraries(requests());
        QCOMPARE(searched.size(), 3 + 1 + 2);
        QStringList first = searched.mid(0, 3);
        first.sort();
        QCOMPARE(first, QStringList({"kw", "qq", "xm"}));
        QCOMPARE(searched.at(3), QStringLiteral("kw"));
        QStringList third = searched.mid(4);
        third.sort();
        QCOMPARE(third, QStringList({"qq", "wy"}));

        // Again: every song is in the archive and none is fetched.
        logStart_ = QFileInfo(logPath_).size();
        const Run again =
            songdl({"batch", "-", "-l", "all", "-f", "APE", "-j", "1", "--no-tags", "--archive", "got.txt"},
                   "备选\nkw\t月亮代表我的心\nqq,wy\t雨\n");
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(untimedLine(lines(again.out).value(3)), QStringLiteral("0 saved, 0 replaced, 3 skipped, 0 failed"));
        // Only QQ's song, which is not in the archive, had its details read (and lacks APE).
        QCOMPARE(detailsAsked(requests()), QStringList{"qq008"});
    }

    // --prefer orders a batch line's libraries too; a line naming an unknown list is that
    // line's failure alone.
    void batchPreferAndBadLine()
    {
        const Run run =
            songdl({"batch", "-", "-l", "all", "--prefer", "wy", "-j", "1", "--no-tags"}, "备选\nqq,kq\t雨\n");
        QCOMPARE(run.exitCode, 1);
        // The line that cannot be used is said as it is read, before the first track ends.
        const QStringList out = lines(run.out);
        QCOMPARE(out.value(0),
                 QStringLiteral("failed     line 2: unknown library \"kq\": use QQ 酷我 虾米 酷狗 百度 网易 "
                                "or qq kw xm kg bd wy"));
        QCOMPARE(out.value(1),
                 savedLine(QStringLiteral("备选之歌 Remix__轮换乐队.MP3"), "wy007", "128MP3", QStringLiteral("网易")));
        QCOMPARE(detailsAsked(requests()), QStringList{"wy007"});
    }

    // A batch line whose libraries all fail names each of them.
    void batchNoLibraryServes()
    {
        const Run run = songdl({"batch", "-", "-f", "24AAC", "--no-tags", "--json"}, "kw,xm\t备选\n");
        QCOMPARE(run.exitCode, 1);
        const QJsonObject event = jsonLines(run.out).value(0);
        QCOMPARE(event.value("event").toString(), QStringLiteral("failed"));
        QCOMPARE(event.value("query").toString(), QStringLiteral("备选"));
        QStringList tried;
        for (const QJsonValue& library : event.value("tried").toArray())
            tried << library.toObject().value("library").toString() + QLatin1Char(' ')
                    + library.toObject().value("cause").toString();
        QCOMPARE(tried, QStringList({"kw no-song", "xm format-missing"}));
    }
};

QTEST_GUILESS_MAIN(SongdlLibrariesTest)
#include "test_songdl_libraries.moc"
