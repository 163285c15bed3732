// SPDX-License-Identifier: MIT
// The real songdl with --name, --singer-separator and --ext-aac: the tree of folders and
// files it leaves under -o, the bytes in them, what it prints, and where it refuses to go.

#include "songdl_fixture.h"
#include "window_driver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace songdl_test;

namespace {

// Each test runs the real program as its own process and judges it from outside: exit code,
// printed lines, the names and bytes left on disk and, in two tests, the requests logged.
// startFixture runs once before all tests, and enterCaseFolder runs again before each test and
// each data row, so relative paths mean that case's own folder. Tests in pairs keep their rows in
// a _data slot and fetch them by column name. Expected bytes come from catalogueMedia, and runs
// compared with it pass --no-tags. The template here gives one folder per singer, one per album,
// then the title.
const QString kByAlbum = QStringLiteral("{singer}/{album}/{title}.{ext}");

}  // namespace

// A failed QCOMPARE or QVERIFY returns from its slot at once, so the checks run from the general
// to the particular: exit code first, then the output or tree, then single files. A new slot
// should keep that order, because a list read with at() must already be known to be long enough.
class SongdlNamesTest : public SongdlFixture {
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    // Qt Test calls this before each data row as well as each plain test. Several rows save under
    // the same name, so sharing one folder would turn a later "saved" into "skipped".
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // A batch lands as singer/album/title folders: every singer of a song, the title's
    // mark-up gone, an empty album its placeholder; lines and JSON name the path below -o.
    void batchLandsInFolders()
    {
        // With -j 1 the tracks finish in the order of the input, which is what lets the lines
        // below be picked by index.
        const Run run = songdl({"batch", "-", "-o", "out", "--no-tags", "-j", "1", "--name", kByAlbum},
                               "kg\t二重唱\nkw\t月亮之上\nqq\t晴天\n");
        QCOMPARE(run.exitCode, 0);
        // The whole tree is compared, so a stray extra file fails as surely as a missing one.
        // Entries stand in code point order, not input order, and a folder ends in a slash.
        QCOMPARE(treeOf(QStringLiteral("out")),
                 (QStringList{"周杰伦/", "周杰伦/魔天伦 世界巡回演唱会/", "周杰伦/魔天伦 世界巡回演唱会/晴天 Live.MP3",
                              "玲花、曾毅/", "玲花、曾毅/月亮之上/", "玲花、曾毅/月亮之上/月亮之上.MP3",
                              "甲歌手、乙歌手/", "甲歌手、乙歌手/未知专辑/", "甲歌手、乙歌手/未知专辑/二重唱.MP3"}));
        QCOMPARE(contentsOf(QStringLiteral("out/甲歌手、乙歌手/未知专辑/二重唱.MP3")), catalogueMedia("kg012"));
        QCOMPARE(contentsOf(QStringLiteral("out/玲花、曾毅/月亮之上/月亮之上.MP3")), catalogueMedia("kw006"));
        QCOMPARE(contentsOf(QStringLiteral("out/周杰伦/魔天伦 世界巡回演唱会/晴天 Live.MP3")), catalogueMedia("qq001"));
        const QStringList out = lines(run.out);
        // Three track lines and the closing summary. The count must come before the at() calls,
        // which abort the program when the index is out of range.
        QCOMPARE(out.size(), 4);
        QCOMPARE(out.at(0),
                 QStringLiteral("saved      甲歌手、乙歌手/未知专辑/二重唱.MP3  (%1 bytes)")
                     .arg(catalogueMedia("kg012").size()));
        QCOMPARE(out.at(2),
                 QStringLiteral("saved      周杰伦/魔天伦 世界巡回演唱会/晴天 Live.MP3  (%1 bytes)")
                     .arg(catalogueMedia("qq001").size()));

        // Saves to another folder, so the files of the first run cannot turn this track into a
        // skipped one.
        const Run json =
            songdl({"batch", "-", "-o", "again", "--no-tags", "--json", "--name", kByAlbum}, "kg\t二重唱\n");
        QCOMPARE(json.exitCode, 0);
        const QList<QJsonObject> events = jsonLines(json.out);
        QCOMPARE(events.first().value("event").toString(), QStringLiteral("saved"));
        // The JSON event holds the absolute path, output folder included, whereas the plain line
        // above starts below -o.
        QCOMPARE(events.first().value("file").toString(),
                 QDir::current().absoluteFilePath(QStringLiteral("again/甲歌手、乙歌手/未知专辑/二重唱.MP3")));
    }

    // The fields, the separator and the braces, from the command line or the settings file.
    void fieldsAndSeparator_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("saved");
        const QStringList get{"get", "二重唱", "-l", "kg", "--no-tags"};
        // The spaces around the ampersand are part of the separator and must reach the folder
        // name. The template has no {ext}, and the extension is added at its end all the same.
        QTest::newRow("separator") << get + QStringList{"--name", "{singer}/{title}", "--singer-separator", " & "}
                                   << QByteArray() << "甲歌手 & 乙歌手/二重唱.MP3";
        // The blanks around the equals signs are not part of the values: the separator is a bare
        // plus, giving 甲歌手+乙歌手.
        QTest::newRow("separator from the settings")
            << get << QByteArray("[songdl]\nname = {singer}/{title}\nsinger_separator = +\n")
            << "甲歌手+乙歌手/二重唱.MP3";
        // The two templates give different paths, so the result shows which was used: the one in
        // the settings would have given 未知专辑/二重唱.MP3.
        QTest::newRow("command line wins") << get + QStringList{"--name", "{first_singer} - {title}"}
                                           << QByteArray("[songdl]\nname = {album}/{title}\n") << "甲歌手 - 二重唱.MP3";
        // {format} is the full name 128MP3 while {ext} is only MP3. As {ext} is in the template,
        // the extension is not added a second time. {row} is 0, the first result of the search.
        QTest::newRow("every other field")
            << get + QStringList{"-f", "128MP3", "--name", "{library}/{format} {id} {row} {query}.{ext}"}
            << QByteArray() << "酷狗/128MP3 kg012 0 二重唱.MP3";
        // Three braces in a row read as an escaped brace and then the start of a field: {{ gives
        // {, {first_singer} gives 甲歌手, and }} gives }.
        QTest::newRow("literal braces") << get + QStringList{"--name", "{{{first_singer}}} {title}"} << QByteArray()
                                        << "{甲歌手} 二重唱.MP3";
        // The square brackets make the empty value visible: the name starts with [] and no number
        // is put in.
        QTest::newRow("a batch line has no row")
            << QStringList{"batch", "-", "--no-tags", "--name", "[{row}] {title}"} << QByteArray() << "[] 二重唱.MP3";
    }

    // Runs a row with a settings file only when its settings column is filled. That call passes no
    // standard input, so a batch row has to leave the column empty.
    void fieldsAndSeparator()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(QString, saved);
        // A batch reads its line from standard input; get leaves it alone.
        const Run run = settings.isEmpty() ? songdl(arguments, "kg\t二重唱\n") : withSettingsFile(settings, arguments);
        QCOMPARE(run.exitCode, 0);
        // Only the first line is compared, as the track's line comes before the summary.
        QCOMPARE(lines(run.out).first(),
                 QStringLiteral("saved      %1  (%2 bytes)").arg(saved).arg(catalogueMedia("kg012").size()));
        // No row gives -o, so the saved path is read from the case folder itself.
        QCOMPARE(contentsOf(saved), catalogueMedia("kg012"));
    }

    // Titles, albums and singers from the service that would climb out of -o, name it from
    // the root, be only dots or a device name: each lands inside -o, one folder per field.
    void hostileFieldsStayInside()
    {
        // The first title is ../../x and the second /etc/passwd. Joined as they are, the first
        // would climb out of its album and singer folders. Expected instead are x and etcpasswd,
        // with no slash left to split the path. Names with nothing usable left become 未知专辑 or
        // 未知标题.
        const Run run =
            songdl({"batch", "-", "-o", "out", "--no-tags", "-j", "1", "--name", "{album}/{singer}/{title}.{ext}"},
                   "kg\t越界一号\nkg\t越界二号\nkg\t越界三号\nkg\t越界四号\nkg\t越界五号\n");
        QCOMPARE(run.exitCode, 0);
        // The tree of out cannot show a file that landed beside it, so the case folder is checked
        // too.
        QCOMPARE(namesHere(), QList<QByteArray>{"out"});
        QCOMPARE(treeOf(QStringLiteral("out")),
                 (QStringList{"CON/", "CON/越界五号/", "CON/越界五号/NUL.MP3", "未知专辑/", "未知专辑/越界三号/",
                              "未知专辑/越界三号/未知标题.MP3", "未知专辑/越界二号/", "未知专辑/越界二号/etcpasswd.MP3",
                              "未知专辑/越界四号/", "未知专辑/越界四号/未知标题.MP3", "越界集/", "越界集/越界一号/",
                              "越界集/越界一号/x.MP3"}));
        QCOMPARE(contentsOf(QStringLiteral("out/越界集/越界一号/x.MP3")), catalogueMedia("kg007"));
        QCOMPARE(contentsOf(QStringLiteral("out/未知专辑/越界三号/未知标题.MP3")), catalogueMedia("kg009"));
        // The parent of the case folder is in neither listing above, so the name the climbing
        // title would leave there is looked for directly.
        QVERIFY(!QFileInfo::exists(QStringLiteral("x")) && !QFileInfo::exists(QStringLiteral("../x")));
    }

    // A link planted where a folder of the path goes, even to a folder inside -o, is not
    // followed: the track fails naming it, the link and its target stay as they were; the
    // check of --skip-existing does not look through it either. A file there fails the same.
    void plantedLinkNotFollowed_data()
    {
        QTest::addColumn<bool>("skipExisting");
        // Both rows expect the same failures and the same tree: --skip-existing must not turn any
        // of these tracks into a skipped one.
        QTest::newRow("replacing") << false;
        QTest::newRow("with --skip-existing") << true;
    }

    // Sets up two obstacles, a link where the first track's album folder goes and a file where the
    // folder of the other two goes, then checks that the run reports them and changes neither.
    void plantedLinkNotFollowed()
    {
        QFETCH(bool, skipExisting);
        QVERIFY(QDir().mkpath(QStringLiteral("out/inside")));
        // This is the very name the first track would reach through the link. A check that
        // followed the link would find it and report the track as skipped, and a write that
        // followed it would replace "kept".
        QVERIFY(writeFile(QStringLiteral("out/inside/x.MP3"), "kept"));
        // The target is relative, so it is resolved from the folder holding the link: out/越界集
        // leads to out/inside. symlink returns 0 on success.
        QCOMPARE(::symlink("inside", "out/越界集"), 0);
        // 越界二号 and 二重唱 both have 未知专辑 as their album folder, so this one file stops both.
        QVERIFY(writeFile(QStringLiteral("out/未知专辑"), "a file"));
        QStringList arguments{"batch", "-", "-o", "out", "--no-tags", "-j", "1", "--name", "{album}/{title}.{ext}"};
        if (skipExisting)
            arguments << QStringLiteral("--skip-existing");
        const Run run = songdl(arguments, "kg\t越界一号\nkg\t越界二号\nkg\t二重唱\n");
        // Failed tracks give exit code 1, unlike the 2 of a template that is refused before the
        // run starts.
        QCOMPARE(run.exitCode, 1);
        const QString out = QDir::current().absoluteFilePath(QStringLiteral("out"));
        const QStringList printed = lines(run.out);
        QCOMPARE(printed.size(), 4);
        // The song in the brackets is shown as the service names it, slashes and all. Only the
        // path is built from cleaned names, which is why ../../x appears here but not in any tree.
        QCOMPARE(printed.at(0),
                 QStringLiteral("failed     酷狗 越界一号 (../../x by 越界一号, 128MP3): %1/越界集 is a "
                                "link, not a folder: nothing is written through it")
                     .arg(out));
        QCOMPARE(printed.at(1),
                 QStringLiteral("failed     酷狗 越界二号 (/etc/passwd by 越界二号, 128MP3): %1/未知专辑 "
                                "is there and is not a folder")
                     .arg(out));
        QCOMPARE(printed.at(2),
                 QStringLiteral("failed     酷狗 二重唱 (二重唱 by 甲歌手/乙歌手, 128MP3): %1/未知专辑 is "
                                "there and is not a folder")
                     .arg(out));
        // The arrow shows that the link is still a link. Had it been replaced by a real folder,
        // the entry would be 越界集/ instead.
        QCOMPARE(treeOf(QStringLiteral("out")),
                 (QStringList{"inside/", "inside/x.MP3", "未知专辑", "越界集 -> inside"}));
        // The tree shows names only, so the two contents are compared to rule out a file rewritten
        // in place.
        QCOMPARE(contentsOf(QStringLiteral("out/inside/x.MP3")), QByteArray("kept"));
        QCOMPARE(contentsOf(QStringLiteral("out/未知专辑")), QByteArray("a file"));
    }

    // A template or extension that cannot be used stops songdl before any request: one line
    // naming the problem, exit 2.
    void badTemplates_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown field")
            << QStringList{"--name", "{singer}/{titel}"} << QByteArray()
            << "songdl: Unknown field {titel} in the name template: use {title} {singer} {first_singer} {album} "
               "{library} {format} {ext} {id} {row} {query}, and {{ or }} for a brace. (see songdl --help)";
        // The message quotes the template from the open brace to its end: for {singer}/{title that
        // is {title.
        QTest::newRow("unclosed brace")
            << QStringList{"--name", "{singer}/{title"} << QByteArray()
            << "songdl: The name template has a \"{\" that is not closed at \"{title\" ({{ is a brace). (see songdl "
               "--help)";
        QTest::newRow("closing brace alone") << QStringList{"--name", "title}"} << QByteArray()
                                             << "songdl: The name template has a \"}\" that closes nothing at \"}\" "
                                                "(}} is a brace). (see songdl --help)";
        QTest::newRow("empty") << QStringList{"--name", ""} << QByteArray()
                               << "songdl: The name template is empty. (see songdl --help)";
        QTest::newRow("absolute")
            << QStringList{"--name", "/tmp/{title}"} << QByteArray()
            << "songdl: The name template \"/tmp/{title}\" is absolute: it names a path under the output folder. "
               "(see songdl --help)";
        QTest::newRow("parent folder")
            << QStringList{"--name", "../{title}"} << QByteArray()
            << "songdl: The name template has a folder \"..\": . and .. are not allowed. (see songdl --help)";
        QTest::newRow("this folder")
            << QStringList{"--name", "{album}/./{title}"} << QByteArray()
            << "songdl: The name template has a folder \".\": . and .. are not allowed. (see songdl --help)";
        QTest::newRow("empty folder")
            << QStringList{"--name", "{album}//{title}"} << QByteArray()
            << "songdl: The name template \"{album}//{title}\" has an empty folder name (\"//\", or \"/\" at its "
               "end). (see songdl --help)";
        QTest::newRow("extension with a dot")
            << QStringList{"--ext-aac", ".m4a"} << QByteArray()
            << "songdl: The extension \".m4a\" for 24AAC is not 1 to 8 letters and digits (like m4a). (see songdl "
               "--help)";
        // Nine letters, one more than the limit.
        QTest::newRow("extension too long")
            << QStringList{"--ext-aac", "abcdefghi"} << QByteArray()
            << "songdl: The extension \"abcdefghi\" for 24AAC is not 1 to 8 letters and digits (like m4a). (see "
               "songdl --help)";
        // An error from the settings names the key and the file, and lacks the pointer to --help
        // that the command line errors end with. %1 stands for the file's path, known only when
        // the test runs.
        QTest::newRow("template in the settings")
            << QStringList{} << QByteArray("[songdl]\nname = {nope}\n")
            << "songdl: name in [songdl] of %1: Unknown field {nope} in the name template: use {title} {singer} "
               "{first_singer} {album} {library} {format} {ext} {id} {row} {query}, and {{ or }} for a brace.";
        QTest::newRow("extension in the settings")
            << QStringList{} << QByteArray("[songdl]\next_aac = m 4a\n")
            << "songdl: ext_aac in [songdl] of %1: The extension \"m 4a\" for 24AAC is not 1 to 8 letters and digits "
               "(like m4a).";
    }

    // Appends each row's options to one get that would otherwise be valid, so the refusal can only
    // come from the template or the extension.
    void badTemplates()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(QString, error);
        const QStringList get = QStringList{"get", "二重唱", "-l", "kg"} + arguments;
        const Run run = settings.isEmpty() ? songdl(get) : withSettingsFile(settings, get);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        const QString ini = home_.filePath(QStringLiteral("config/song-downloader/settings.ini"));
        // Only the rows about settings have a %1. QString::arg warns when there is no marker to
        // replace, so the other errors are compared as they are.
        QCOMPARE(lines(run.err), QStringList{error.contains(QLatin1String("%1")) ? error.arg(ini) : error});
        // The search would be the first request of a get, so an empty log shows that the refusal
        // came before it.
        QVERIFY(requests().isEmpty());
        // A refused run leaves the case folder empty.
        QCOMPARE(namesHere(), QList<QByteArray>{});
    }

    // Two tracks whose templated paths are one file: the later is its duplicate, also when
    // they are different songs; a path already there is kept or, with --force-overwrites,
    // replaced; the archive skips a song saved by a templated run. ({row} is empty in a batch:
    // it keeps the template taken, as one telling songs apart, and the names as they were.)
    void duplicatesOnTheTemplatedPath()
    {
        // The path has album and first singer but no title. 二重唱 gives 未知专辑/甲歌手, the second line
        // gives the same path and so becomes the duplicate, and the third has another singer and
        // is saved.
        const Run run = songdl({"batch", "-", "--no-tags", "-j", "1", "--name", "{album}/{first_singer}{row}"},
                               "kg\t二重唱\nkg\t甲歌手\nkg\t越界四号\n");
        QCOMPARE(run.exitCode, 0);
        const QStringList out = lines(run.out);
        QCOMPARE(out.at(0),
                 QStringLiteral("saved      未知专辑/甲歌手.MP3  (%1 bytes)").arg(catalogueMedia("kg012").size()));
        QCOMPARE(out.at(1), QStringLiteral("duplicate  未知专辑/甲歌手.MP3  (same file as 二重唱)"));
        QCOMPARE(out.at(2),
                 QStringLiteral("saved      未知专辑/越界四号.MP3  (%1 bytes)").arg(catalogueMedia("kg010").size()));

        // Different songs, kg009 and kg012, whose albums both come out as 未知专辑, so both paths are
        // 未知专辑.MP3. Two jobs run at once, yet the earlier input line must keep the file whichever
        // is quicker.
        const Run sameName = songdl({"batch", "-", "--no-tags", "-j", "2", "-o", "flat", "--name", "{album}{row}"},
                                    "kg\t越界三号\nkg\t二重唱\n");
        QCOMPARE(sameName.exitCode, 0);
        // With two jobs the order of the lines is not fixed, so the duplicate is searched for, not
        // read at an index.
        QVERIFY(lines(sameName.out).contains(QStringLiteral("duplicate  未知专辑.MP3  (same file as 越界三号)")));
        QCOMPARE(contentsOf(QStringLiteral("flat/未知专辑.MP3")), catalogueMedia("kg009"));
    }

    void existingTemplatedPath_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept by default") << QStringList() << true;
        QTest::newRow("kept with --skip-existing") << QStringList{"--skip-existing"} << true;
        QTest::newRow("replaced with --force-overwrites") << QStringList{"--force-overwrites"} << false;
    }

    // Puts a file with known bytes at the templated path before the run, so its contents
    // afterwards tell keeping from replacing. Both outcomes exit with 0.
    void existingTemplatedPath()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, kept);
        const QString path = QStringLiteral("甲歌手、乙歌手/未知专辑/二重唱.MP3");
        QVERIFY(QDir().mkpath(QStringLiteral("甲歌手、乙歌手/未知专辑")));
        QVERIFY(writeFile(path, "old track"));
        const Run run = songdl(QStringList{"get", "二重唱", "-l", "kg", "--no-tags", "--name", kByAlbum} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(lines(run.out).first(),
                 kept ? QStringLiteral("skipped    %1  (already there)").arg(path)
                      : QStringLiteral("replaced   %1  (%2 bytes)").arg(path).arg(catalogueMedia("kg012").size()));
        QCOMPARE(contentsOf(path), kept ? QByteArray("old track") : catalogueMedia("kg012"));
        // Exactly one file must remain in either case: no renamed second copy and no leftover of
        // the download.
        QCOMPARE(treeOf(QStringLiteral(".")), (QStringList{"甲歌手、乙歌手/", "甲歌手、乙歌手/未知专辑/", path}));
    }

    void archiveWithTemplate()
    {
        const QStringList arguments{"get",       "二重唱",  "-l",     "kg",    "--no-tags",
                                    "--archive", "got.txt", "--name", kByAlbum};
        QCOMPARE(songdl(arguments).exitCode, 0);
        // The whole archive file is compared: one line, with the library and song id as its key
        // and the absolute templated path.
        QCOMPARE(QString::fromUtf8(contentsOf(QStringLiteral("got.txt"))),
                 archiveLine(QStringLiteral("kg kg012"),
                             QDir::current().absoluteFilePath(QStringLiteral("甲歌手、乙歌手/未知专辑/二重唱.MP3")))
                     + QLatin1Char('\n'));
        // With the file gone, a skip in the second run can only come from the archive, not from
        // finding the track on disk.
        QVERIFY(QFile::remove(QStringLiteral("甲歌手、乙歌手/未知专辑/二重唱.MP3")));
        // Moves the log's starting point past the first run, whose own media requests would make
        // the loop below fail.
        logStart_ = QFileInfo(logPath_).size();
        const Run again = songdl(arguments);
        QCOMPARE(again.exitCode, 0);
        // The line names the query and its row, not a path: 二重唱 #0.
        QCOMPARE(lines(again.out).first(), QStringLiteral("skipped    二重唱 #0  (in the archive)"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("甲歌手、乙歌手/未知专辑/二重唱.MP3")));
        // A search in the second run is allowed. Only a request whose target contains get_song,
        // the one for the song itself, fails the test.
        for (const QJsonObject& request : requests())
            QVERIFY(!request.value("target").toString().contains(QLatin1String("get_song")));
    }

    // On a terminal, a running track's line names it by its path under -o.
    void liveLineShowsThePath()
    {
        QProcess terminal;
        onTerminal(terminal, {"batch", "-", "-o", "live", "--name", "{singer}/{title}"}, QStringLiteral("xterm"));
        terminal.write("fault:media-trickle\n");
        // Closing the channel ends the input. Without it, a batch reading from "-" would go on
        // waiting for more lines.
        terminal.closeWriteChannel();
        const Run live = finish(terminal);
        QCOMPARE(live.exitCode, 0);
        const QString shown = QString::fromUtf8(live.out);
        QVERIFY2(shown.contains(QStringLiteral("  替身/故障.MP3  ")), qPrintable(shown));
        // The printed path leaves out the output folder, so live/ is put in front to find the
        // file.
        QVERIFY(QFileInfo(QStringLiteral("live/替身/故障.MP3")).isFile());
    }

    // --ext-aac names 24AAC tracks, with or without a template; other formats keep theirs.
    void aacExtension_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("saved");
        const QStringList get{"get", "shape of you", "-f", "24AAC", "--no-tags"};
        QTest::newRow("flat") << get + QStringList{"--ext-aac", "m4a"} << QByteArray()
                              << "Shape of You (Acoustic Version)__Ed Sheeran.m4a";
        // The extension keeps the letter case it was given, M4A here against m4a in the row above,
        // and is added after a template without {ext}.
        QTest::newRow("template") << get + QStringList{"--ext-aac", "M4A", "--name", "{singer}/{title}"} << QByteArray()
                                  << "Ed Sheeran/Shape of You (Acoustic Version).M4A";
        QTest::newRow("settings") << get << QByteArray("[songdl]\next_aac = m4a\n")
                                  << "Shape of You (Acoustic Version)__Ed Sheeran.m4a";
        // With no option and no setting, a 24AAC track ends in ACC, spelled that way.
        QTest::newRow("default") << get << QByteArray() << "Shape of You (Acoustic Version)__Ed Sheeran.ACC";
    }

    void aacExtension()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, settings);
        QFETCH(QString, saved);
        const Run run = settings.isEmpty() ? songdl(arguments) : withSettingsFile(settings, arguments);
        QCOMPARE(run.exitCode, 0);
        // The second argument picks the 24AAC bytes of the song; the other tests leave it out and
        // use the default.
        const QByteArray media = catalogueMedia("qq003", "24AAC");
        QCOMPARE(lines(run.out).first(), QStringLiteral("saved      %1  (%2 bytes)").arg(saved).arg(media.size()));
        QCOMPARE(contentsOf(saved), media);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because a Q_OBJECT class declared in a .cpp file needs its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(SongdlNamesTest)
#include "test_songdl_names.moc"
