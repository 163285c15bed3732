// SPDX-License-Identifier: MIT
// The options that shape a collection, together through the real songdl: every library
// searched, the tracks laid out by a name template, a playlist of the run, and the rows of
// several libraries picked on a terminal.
#include "songdl_fixture.h"

#include <QProcess>
#include <QTest>

using namespace songdl_test;

namespace {

}  // namespace

class SongdlCollectionTest : public SongdlFixture {
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // An evening's list, searched in all six libraries (虾米 first), lands as
    // singer/album/title under -o; a playlist beside it plays the list in its order, the
    // later line of a song already saved included, singer and title as the tags give them.
    void batchLandsAsFoldersWithAPlaylist()
    {
        QVERIFY(QDir().mkdir(QStringLiteral("lists")));
        const Run run =
            songdl({"batch", "-", "-l", "all", "--prefer", "虾米", "-f", "APE/128MP3", "--no-tags", "--name",
                    "{singer}/{album}/{title}.{ext}", "--playlist", "lists/evening.m3u8", "-o", "music"},
                   QStringLiteral("备选\n二重唱\n月\n备选\n").toUtf8());
        QCOMPARE(run.exitCode, 0);
        const QString xm007 = QStringLiteral("轮换乐队/轮换现场/备选之歌 (Live).APE");
        const QString kg012 = QStringLiteral("甲歌手、乙歌手/未知专辑/二重唱.MP3");
        const QString xm003 = QStringLiteral("五月天/第二人生/星空 Remix.MP3");
        QStringList out = lines(run.out);
        QCOMPARE(out.size(), 5);
        QVERIFY2(out.last().startsWith(QStringLiteral("3 saved, 0 replaced, 1 skipped, 0 failed; ")),
                 qPrintable(out.last()));
        out.removeLast();
        // The tracks run at once: their lines come as they end.
        out.sort();
        QStringList expected{
            QStringLiteral("saved      %1  (APE, %2 bytes, from 虾米)")
                .arg(xm007)
                .arg(catalogueMedia("xm007", "APE").size()),
            QStringLiteral("saved      %1  (128MP3, %2 bytes, from 酷狗)")
                .arg(kg012)
                .arg(catalogueMedia("kg012").size()),
            QStringLiteral("saved      %1  (128MP3, %2 bytes, from 虾米)")
                .arg(xm003)
                .arg(catalogueMedia("xm003").size()),
            QStringLiteral("duplicate  %1  (same file as 备选)").arg(xm007),
        };
        expected.sort();
        QCOMPARE(out, expected);
        QStringList tree{QStringLiteral("轮换乐队/"),       QStringLiteral("轮换乐队/轮换现场/"),       xm007,
                         QStringLiteral("甲歌手、乙歌手/"), QStringLiteral("甲歌手、乙歌手/未知专辑/"), kg012,
                         QStringLiteral("五月天/"),         QStringLiteral("五月天/第二人生/"),         xm003};
        tree.sort();
        QCOMPARE(treeOf(QStringLiteral("music")), tree);
        QCOMPARE(contentsAt(QStringLiteral("music/%1").arg(xm007).toUtf8()), catalogueMedia("xm007", "APE"));
        QCOMPARE(contentsAt(QStringLiteral("music/%1").arg(kg012).toUtf8()), catalogueMedia("kg012"));
        QCOMPARE(contentsAt(QStringLiteral("music/%1").arg(xm003).toUtf8()), catalogueMedia("xm003"));
        QCOMPARE(treeOf(QStringLiteral("lists")), QStringList{QStringLiteral("evening.m3u8")});
        QCOMPARE(QString::fromUtf8(contentsAt("lists/evening.m3u8")),
                 QStringLiteral("#EXTM3U\n"
                                "#EXTINF:1,轮换乐队 - 备选之歌 (Live)\n"
                                "../music/%1\n"
                                "#EXTINF:2,甲歌手/乙歌手 - 二重唱\n"
                                "../music/%2\n"
                                "#EXTINF:2,五月天 - 星空 Remix\n"
                                "../music/%3\n"
                                "#EXTINF:1,轮换乐队 - 备选之歌 (Live)\n"
                                "../music/%1\n")
                     .arg(xm007, kg012, xm003));
    }

    // get without -n in several libraries: the library that serves brings its row's singers
    // to the name, every one of them.
    void getAcrossLibrariesNamesEverySinger()
    {
        const Run run = songdl({"get", "二重唱", "-l", "all", "--no-tags", "--name", "{singer}/{title}.{ext}"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(treeOf(QStringLiteral(".")),
                 (QStringList{QStringLiteral("甲歌手、乙歌手/"), QStringLiteral("甲歌手、乙歌手/二重唱.MP3")}));
        QCOMPARE(contentsAt(QStringLiteral("甲歌手、乙歌手/二重唱.MP3").toUtf8()), catalogueMedia("kg012"));
    }

    // -n counts across the libraries searched, past the fifteen rows one library lists.
    void rowsPastFifteenAcrossLibraries()
    {
        const Run run = songdl({"get", "爱", "-l", "all", "-n", "15", "--no-tags"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(contentsAt(QStringLiteral("雨爱__杨丞琳.MP3").toUtf8()), catalogueMedia("wy001"));
    }

    // get in several libraries on a terminal: the merged table, with its library column, and
    // the rows typed counted across the libraries.
    void pickAcrossLibraries()
    {
        QProcess terminal;
        onTypingTerminal(terminal, {"get", "备选", "-l", "all", "--no-tags"}, QStringLiteral("dumb"));
        const QString question = QStringLiteral("Rows to fetch (e.g. 0,2-4; Enter: 0; q: quit): ");
        QVERIFY(QTest::qWaitFor([&] { return QString::fromUtf8(terminal.peek(1 << 20)).contains(question); }, 20'000));
        QVERIFY2(QString::fromUtf8(terminal.peek(1 << 20))
                     .endsWith(QStringLiteral("#  Library  Title            Singer    Album\r\n"
                                              "0  QQ       备选之歌         轮换乐队  轮换集\r\n"
                                              "1  虾米     备选之歌 (Live)  轮换乐队  轮换现场\r\n"
                                              "2  网易     备选之歌 Remix   轮换乐队  轮换混音\r\n")
                               + question),
                 terminal.peek(1 << 20).constData());
        terminal.write("1-2\r");
        const Run run = finish(terminal);
        QCOMPARE(run.exitCode, 0);
        const QByteArray live = QStringLiteral("备选之歌 (Live)__轮换乐队.MP3").toUtf8();
        const QByteArray remix = QStringLiteral("备选之歌 Remix__轮换乐队.MP3").toUtf8();
        QList<QByteArray> names = namesHere();
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (QList<QByteArray>{live, remix}));
        QCOMPARE(contentsAt(live), catalogueMedia("xm007"));
        QCOMPARE(contentsAt(remix), catalogueMedia("wy007"));
    }
};

QTEST_GUILESS_MAIN(SongdlCollectionTest)
#include "test_songdl_collection.moc"
