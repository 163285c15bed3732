// SPDX-License-Identifier: MIT
// songdl's lines with a count, through the real program: the noun takes the count's form in
// English ("1 byte", "2 bytes") whatever the non-Chinese locale, C included, and Chinese keeps
// its one form.
#include "songdl_fixture.h"
#include "window_driver.h"

#include <QTest>

using namespace songdl_test;

namespace {

// Not Chinese: the English words, their singular included.
const QStringList kEnglishLocales{QStringLiteral("C"), QStringLiteral("POSIX"), QStringLiteral("C.UTF-8"),
                                  QStringLiteral("en_US.UTF-8"), QStringLiteral("de_DE.UTF-8")};

}  // namespace

class SongdlCountsTest : public SongdlFixture {
    Q_OBJECT

    Run songdlIn(const QString& lang, const QStringList& arguments, const QByteArray& input = {})
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), lang);
        return songdl(arguments, input, env);
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // A 1-byte track and a 2-byte one in a batch: each saved line names its size, the format
    // beside it when the run takes one of several; the files hold exactly those bytes.
    void savedLinesCountBytes_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("saved");
        for (const QString& lang : kEnglishLocales) {
            QTest::addRow("%s", qPrintable(lang))
                << lang << QStringList()
                << QStringList{QStringLiteral("saved      sized a__替身.MP3  (1 byte)"),
                               QStringLiteral("saved      sized b__替身.MP3  (2 bytes)")};
            QTest::addRow("%s, several formats", qPrintable(lang))
                << lang << QStringList{"-f", "MV/128MP3"}
                << QStringList{QStringLiteral("saved      sized a__替身.MP4  (MV, 1 byte)"),
                               QStringLiteral("saved      sized b__替身.MP4  (MV, 2 bytes)")};
        }
        QTest::newRow("zh_CN.UTF-8") << QStringLiteral("zh_CN.UTF-8") << QStringList()
                                     << QStringList{QStringLiteral("已保存    sized a__替身.MP3（1 字节）"),
                                                    QStringLiteral("已保存    sized b__替身.MP3（2 字节）")};
        QTest::newRow("zh_CN.UTF-8, several formats")
            << QStringLiteral("zh_CN.UTF-8") << QStringList{"-f", "MV/128MP3"}
            << QStringList{QStringLiteral("已保存    sized a__替身.MP4（MV，1 字节）"),
                           QStringLiteral("已保存    sized b__替身.MP4（MV，2 字节）")};
    }

    void savedLinesCountBytes()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, options);
        QFETCH(QStringList, saved);
        const Run run =
            songdlIn(lang, QStringList{"batch", "-", "-j", "1", "--no-tags"} + options, "sized:1:a\nsized:2:b\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out).mid(0, 2), saved);
        QCOMPARE(lines(run.out).size(), 3);
        QCOMPARE(filesHere().size(), 2);
    }

    // A row past a one-song list: the failed line counts the songs the search listed; the
    // JSON reason keeps its fixed English.
    void rowPastTheListCountsSongs_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("line");
        for (const QString& lang : kEnglishLocales)
            QTest::addRow("%s", qPrintable(lang))
                << lang << QStringLiteral("failed     QQ sized:1:a #2 (128MP3): the search listed 1 song, rows 0 to 0");
        QTest::newRow("zh_CN.UTF-8") << QStringLiteral(
            "zh_CN.UTF-8") << QStringLiteral("失败      QQ sized:1:a #2（128MP3）：搜索只列出 1 首歌曲，行号 0 到 0");
    }

    void rowPastTheListCountsSongs()
    {
        QFETCH(QString, lang);
        QFETCH(QString, line);
        const Run run = songdlIn(lang, {"get", "sized:1:a", "-n", "2", "--no-tags"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lines(run.out).value(0), line);
        QCOMPARE(filesHere(), QStringList());
    }
};

QTEST_GUILESS_MAIN(SongdlCountsTest)
#include "test_songdl_counts.moc"
