// SPDX-License-Identifier: MIT
// songdl's own words on itself: the help wrapped to the terminal in English and Chinese, each
// command's help with its options only, the man page and the shell completions naming the
// options the program has, a near miss of an option named, and a name template that would
// give every song one name refused.
#include "songdl_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace songdl_test;

namespace {

const QString kCompletions = QStringLiteral(SONGDL_BIN_DIR "/../completions");

// What the program that writes the completions prints for what.
QStringList generated(const QString& what)
{
    QProcess process;
    process.start(QStringLiteral(SONGDL_BIN_DIR "/songdl-completions"), {what});
    process.waitForFinished();
    return lines(process.readAllStandardOutput());
}

// The long names of every option songdl has ("--library"), from the man page's list of them
// as the program that writes the completions prints it.
QStringList longNames()
{
    static const QRegularExpression longName(QStringLiteral("--[a-z-]+"));
    QStringList names;
    for (const QString& tag : generated(QStringLiteral("man-options")))
        names << longName.match(tag).captured();
    return names;
}

// The lines of one section of the man page (".SH NAME" to the next ".SH").
QStringList manSection(const QString& name)
{
    QFile page(QStringLiteral(SONGDL_SOURCE_DIR "/packaging/man/songdl.1"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    QStringList section;
    bool inside = false;
    for (const QString& line : QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH")))
            inside = line == QLatin1String(".SH ") + name;
        else if (inside)
            section << line;
    }
    return section;
}

// The names of each option in the man page's OPTIONS, roff taken away: ".BI \-l " LIBRARY\fR,
// \fP" \-\-library " LIBRARY"" is "-l LIBRARY, --library LIBRARY".
QStringList manOptionTags()
{
    const QStringList text = manSection(QStringLiteral("OPTIONS"));
    QStringList tags;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1String(".TP"))
            continue;
        QString tag = text.at(i + 1);
        tag.remove(QRegularExpression(QStringLiteral("^\\.[A-Z]+ ")));
        tag.replace(QLatin1String("\\fR"), QString()).replace(QLatin1String("\\fP"), QString());
        tag.replace(QLatin1String("\\-"), QLatin1String("-")).remove(QLatin1Char('"'));
        tags << tag.simplified().replace(QLatin1String(" ,"), QLatin1String(","));
    }
    return tags;
}

// Columns of a line as man lays it out: Chinese characters two, punctuation such as curly
// quotes one (as groff and the C library count them).
qsizetype manColumns(const QString& line)
{
    qsizetype columns = 0;
    for (const char32_t c : line.toStdU32String())
        columns += c >= 0x1100 && (c < 0x2000 || c > 0x206f) ? 2 : 1;
    return columns;
}

QString withoutCarriageReturns(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).remove(QLatin1Char('\r'));
}

}  // namespace

class SongdlHelpTest : public SongdlFixture {
    Q_OBJECT

    // The completion function of bash, run as bash runs it on Tab: what it offers for the
    // words typed, the last one being completed.
    QStringList bashOffers(const QStringList& words)
    {
        QStringList quotedWords;
        for (const QString& word : words)
            quotedWords << QLatin1Char('\'') + word + QLatin1Char('\'');
        const QString script = QStringLiteral("source '%1/songdl' && COMP_WORDS=(%2) && COMP_CWORD=%3 && _songdl && "
                                              "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                   .arg(kCompletions, quotedWords.join(QLatin1Char(' ')))
                                   .arg(words.size() - 1);
        QProcess bash;
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        bash.setProcessEnvironment(env);
        bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script});
        bash.waitForFinished();
        QStringList offered = lines(bash.readAllStandardOutput());
        offered.removeAll(QString());
        return offered;
    }

private slots:
    void initTestCase() { startFixture(); }
    void init() { enterCaseFolder(); }
    void cleanupTestCase() { stopFixture(); }

    // No line of the help is as wide as the terminal (80 columns through a pipe); the
    // descriptions start in one column, the same in English and Chinese.
    void helpFitsTheTerminal_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("columns");  // 0: through a pipe
        QTest::addColumn<QStringList>("arguments");
        for (const QString& lang : {QStringLiteral("C.UTF-8"), QStringLiteral("zh_CN.UTF-8")}) {
            const QString language = lang.left(2);
            QTest::addRow("%s pipe", qPrintable(language)) << lang << 0 << QStringList{"--help"};
            QTest::addRow("%s 80", qPrintable(language)) << lang << 80 << QStringList{"--help"};
            QTest::addRow("%s 120", qPrintable(language)) << lang << 120 << QStringList{"--help"};
            QTest::addRow("%s 50", qPrintable(language)) << lang << 50 << QStringList{"--help"};
            QTest::addRow("%s get 72", qPrintable(language)) << lang << 72 << QStringList{"get", "--help"};
        }
    }

    void helpFitsTheTerminal()
    {
        QFETCH(QString, lang);
        QFETCH(int, columns);
        QFETCH(QStringList, arguments);
        Run help;
        if (columns == 0) {
            QProcessEnvironment env = environment(standin_.serviceHost, kToken);
            env.insert(QStringLiteral("LANG"), lang);
            env.insert(QStringLiteral("LANGUAGE"), lang.left(5));
            help = songdl(arguments, {}, env);
        } else {
            QProcess terminal;
            QProcessEnvironment env = environment(standin_.serviceHost, kToken);
            env.insert(QStringLiteral("PTY_COLUMNS"), QString::number(columns));
            env.insert(QStringLiteral("PTY_LINES"), QStringLiteral("30"));
            env.insert(QStringLiteral("LANG"), lang);
            env.insert(QStringLiteral("LANGUAGE"), lang.left(5));
            startOnTerminal(terminal, arguments, env);
            help = finish(terminal);
        }
        QCOMPARE(help.exitCode, 0);
        const int width = columns == 0 ? 80 : columns;
        const QStringList shown = withoutCarriageReturns(help.out).split(QLatin1Char('\n'));
        QVERIFY2(shown.size() > 40, qPrintable(shown.join('\n')));
        for (const QString& line : shown)
            QVERIFY2(columnsOf(line) < width, qPrintable(QString::number(columnsOf(line)) + QLatin1Char(' ') + line));
        // Chinese has words of its own: the help is in the language asked for.
        QCOMPARE(shown.first().startsWith(QStringLiteral("用法：songdl ")), lang.startsWith(QLatin1String("zh")));
        // The descriptions start in one column, on the names' line or, when the names reach
        // it, on the next.
        const int column = std::min(30, width / 3);
        for (const QString& names :
             {QStringLiteral("  -j, --jobs <N>"), QStringLiteral("  -q, --quiet"), QStringLiteral("      --json")}) {
            auto row = std::find_if(shown.begin(), shown.end(),
                                    [&names](const QString& line) { return line.startsWith(names); });
            QVERIFY2(row != shown.end(), qPrintable(names));
            if (row->size() == names.size())
                ++row;
            QVERIFY2(row->at(column - 1) == QLatin1Char(' ') && row->at(column) != QLatin1Char(' '), qPrintable(*row));
        }
    }

    // A command's help lists the options that act in it, and no other.
    void commandHelpListsItsOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("get") << QStringList{"get", "--help"} << QStringLiteral("Usage: songdl [options] get QUERY")
                             << QStringList{"--rows", "--yes", "--format", "--name", "--archive", "--retries"}
                             << QStringList{"Commands:", "  batch FILE"};
        QTest::newRow("get with its query")
            << QStringList{"get", "月亮", "-h"} << QStringLiteral("Usage: songdl [options] get QUERY")
            << QStringList{"--rows", "--yes"} << QStringList{"Commands:"};
        QTest::newRow("search") << QStringList{"--help", "search"}
                                << QStringLiteral("Usage: songdl [options] search QUERY")
                                << QStringList{"--library", "--json", "--retries", "--proxy"}
                                << QStringList{"--rows",    "--yes",      "--format", "--name",
                                               "--archive", "--playlist", "--jobs",   "Names (--name)"};
        QTest::newRow("batch") << QStringList{"batch", "--help"} << QStringLiteral("Usage: songdl [options] batch FILE")
                               << QStringList{"--prefer", "--archive", "--playlist", "--no-continue"}
                               << QStringList{"--rows", "--yes"};
        QTest::newRow("no command") << QStringList{"--help"}
                                    << QStringLiteral("Usage: songdl [options] command argument")
                                    << longNames() + QStringList{"Commands:", "  batch FILE"} << QStringList();
    }

    void commandHelpListsItsOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, absent);
        const Run help = songdl(arguments);
        QCOMPARE(help.exitCode, 0);
        QCOMPARE(help.err, QByteArray());
        const QString text = QString::fromUtf8(help.out);
        QCOMPARE(lines(help.out).value(0), usage);
        // An option by its whole name: --name is not --name-x.
        const auto has = [&text](const QString& words) {
            return text.contains(QRegularExpression(QRegularExpression::escape(words) + QStringLiteral("(?![a-z-])")));
        };
        for (const QString& words : listed)
            QVERIFY2(has(words), qPrintable(words));
        for (const QString& words : absent)
            QVERIFY2(!has(words), qPrintable(words));
        QCOMPARE(requests().size(), 0);
    }

    // The man page's OPTIONS names every option, with its short name and value, in the order
    // of the program's table, and no other.
    void manPageNamesTheOptions()
    {
        const QStringList fromTable = generated(QStringLiteral("man-options"));
        QVERIFY(fromTable.contains(QStringLiteral("-l LIBRARY, --library LIBRARY")));
        QVERIFY(fromTable.contains(QStringLiteral("--json")));
        QCOMPARE(manOptionTags(), fromTable);
    }

    // The man page's SETTINGS names each key songdl reads in [songdl], each once, and no other.
    void manPageNamesTheSettings()
    {
        const QStringList keys = generated(QStringLiteral("settings-keys"));
        QVERIFY(keys.contains(QStringLiteral("ext_aac")) && keys.contains(QStringLiteral("continue")));
        const QStringList section = manSection(QStringLiteral("SETTINGS"));
        // After the window's two, each key is a tag of its own: ".TP", then ".B key".
        QStringList tagged;
        for (qsizetype i = 0; i + 1 < section.size(); ++i) {
            if (section.at(i) == QLatin1String(".TP") && section.at(i + 1).startsWith(QLatin1String(".B ")))
                tagged << section.at(i + 1).mid(3).remove(QLatin1String("\\"));
        }
        tagged.removeAll(QStringLiteral("service_host"));
        tagged.removeAll(QStringLiteral("cookie_token"));
        std::sort(tagged.begin(), tagged.end());
        QStringList sortedKeys = keys;
        std::sort(sortedKeys.begin(), sortedKeys.end());
        QCOMPARE(tagged, sortedKeys);
    }

    // The man page, as man shows it at 80 columns, has no wider line: its examples neither.
    void manPageFitsEightyColumns()
    {
        QProcess man;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        man.setProcessEnvironment(env);
        man.start(QStringLiteral("man"),
                  {QStringLiteral("-l"), QStringLiteral(SONGDL_SOURCE_DIR "/packaging/man/songdl.1")});
        QVERIFY(man.waitForFinished());
        const QStringList shown = lines(man.readAllStandardOutput());
        QVERIFY2(shown.size() > 100, qPrintable(shown.join('\n')));
        for (const QString& line : shown)
            QVERIFY2(manColumns(line) <= 80, qPrintable(line));
    }

    // Each shell's completions name every option of the table.
    void completionsNameEveryOption()
    {
        for (const QString& file :
             {QStringLiteral("songdl"), QStringLiteral("_songdl"), QStringLiteral("songdl.fish")}) {
            QFile completion(kCompletions + QLatin1Char('/') + file);
            QVERIFY2(completion.open(QIODevice::ReadOnly), qPrintable(completion.fileName()));
            const QString text = QString::fromUtf8(completion.readAll());
            const QString shell = file.endsWith(QLatin1String(".fish")) ? QStringLiteral("fish")
                : file.startsWith(QLatin1Char('_'))                     ? QStringLiteral("zsh")
                                                                        : QStringLiteral("bash");
            QCOMPARE(lines(text.toUtf8()), generated(shell));
            for (const QString& option : longNames()) {
                // fish: "-l retries"; zsh: "--retries[" (or "--retries}" of a pair); bash: "--retries ".
                const QString named =
                    shell == QLatin1String("fish") ? QStringLiteral(" -l ") + option.mid(2) + ' ' : option;
                QVERIFY2(text.contains(named), qPrintable(shell + ": " + option));
            }
            for (const QString& word : {QStringLiteral("QQ"), QStringLiteral("网易"), QStringLiteral("wy"),
                                        QStringLiteral("320MP3"), QStringLiteral("MV")})
                QVERIFY2(text.contains(word), qPrintable(shell + ": " + word));
        }
    }

    // bash's completion function, run: commands, options (a command's own after it), the
    // libraries, the formats, folders where a folder is asked.
    void bashCompletes_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("command") << QStringList{"songdl", "b"} << QStringList{"batch"};
        QTest::newRow("command after an option's value")
            << QStringList{"songdl", "-l", "kw", "s"} << QStringList{"search"};
        QTest::newRow("option") << QStringList{"songdl", "get", "x", "--ret"} << QStringList{"--retries"};
        QTest::newRow("option of get") << QStringList{"songdl", "get", "x", "--y"} << QStringList{"--yes"};
        QTest::newRow("no get option for batch") << QStringList{"songdl", "batch", "--y"} << QStringList();
        QTest::newRow("no fetching option for search") << QStringList{"songdl", "search", "x", "--ar"} << QStringList();
        QTest::newRow("library label") << QStringList{"songdl", "get", "-l", "Q"} << QStringList{"QQ"};
        QTest::newRow("library in Chinese") << QStringList{"songdl", "--library", "网"} << QStringList{"网易"};
        QTest::newRow("library key") << QStringList{"songdl", "get", "--prefer", "k"} << QStringList{"kw", "kg"};
        QTest::newRow("format") << QStringList{"songdl", "get", "x", "-f", "3"} << QStringList{"320MP3"};
        QTest::newRow("folder") << QStringList{"songdl", "get", "x", "-o", "fo"} << QStringList{"folder"};
        QTest::newRow("file") << QStringList{"songdl", "get", "x", "--archive", "fi"} << QStringList{"file.txt"};
        QTest::newRow("batch file") << QStringList{"songdl", "batch", "fi"} << QStringList{"file.txt"};
        QTest::newRow("a number is no word") << QStringList{"songdl", "-j", ""} << QStringList();
    }

    void bashCompletes()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        QVERIFY(QDir().mkpath(QStringLiteral("folder")));
        QVERIFY(writeFile(QStringLiteral("file.txt"), "kw\t月亮\n"));
        QCOMPARE(bashOffers(words), offered);
    }

    // An option that is not one, but near one, is named in the one line of the refusal.
    void nearMissOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("error");
        const QString see = QStringLiteral(" (see songdl --help)");
        QTest::newRow("curl's --retry") << QStringList{"get", "月亮", "--retry", "5"} << QStringLiteral("C.UTF-8")
                                        << "songdl: Unknown option 'retry'. Did you mean --retries?" + see;
        QTest::newRow("two letters swapped") << QStringList{"search", "x", "--jsno"} << QStringLiteral("C.UTF-8")
                                             << "songdl: Unknown option 'jsno'. Did you mean --json?" + see;
        QTest::newRow("a letter short") << QStringList{"--verbos", "get", "x"} << QStringLiteral("C.UTF-8")
                                        << "songdl: Unknown option 'verbos'. Did you mean --verbose?" + see;
        QTest::newRow("its start") << QStringList{"get", "x", "--limit", "1M"} << QStringLiteral("C.UTF-8")
                                   << "songdl: Unknown option 'limit'. Did you mean --limit-rate?" + see;
        QTest::newRow("a plural") << QStringList{"get", "x", "--formats", "APE"} << QStringLiteral("C.UTF-8")
                                  << "songdl: Unknown option 'formats'. Did you mean --format?" + see;
        QTest::newRow("far from all") << QStringList{"get", "x", "--bogus"} << QStringLiteral("C.UTF-8")
                                      << "songdl: Unknown option 'bogus'." + see;
        QTest::newRow("a short one") << QStringList{"get", "x", "-x"} << QStringLiteral("C.UTF-8")
                                     << "songdl: Unknown option 'x'." + see;
        QTest::newRow("in Chinese") << QStringList{"get", "x", "--retry", "5"} << QStringLiteral("zh_CN.UTF-8")
                                    << QStringLiteral(
                                           "songdl: 未知选项“retry”。 是指 --retries 吗？ （参见 songdl --help）");
    }

    void nearMissOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, lang);
        QFETCH(QString, error);
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("LANG"), lang);
        const Run run = songdl(arguments, {}, env);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(lines(run.err), QStringList{error});
        QCOMPARE(requests().size(), 0);
    }

    // A template with no field that tells songs apart would save every song as one file:
    // refused before any request, from the command line and from the settings alike.
    void sameNameForEverySongRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        const QString none = QStringLiteral("The name template \"%1\" has none of {title} {id} {row} {query}: every "
                                            "song would get one name.");
        const QString otherStyle = QStringLiteral("The name template \"%1\" has no field songdl reads: fields are "
                                                  "written {title}, not %(title)s.");
        QTest::newRow("another program's style") << QStringLiteral("%(title)s.%(ext)s") << otherStyle;
        QTest::newRow("another program's folders") << QStringLiteral("%(uploader)s/%(title)s") << otherStyle;
        QTest::newRow("plain words") << QStringLiteral("my music") << none;
        QTest::newRow("album and singer") << QStringLiteral("{album}/{singer}") << none;
        QTest::newRow("library and format") << QStringLiteral("{library}/{format}.{ext}") << none;
        QTest::newRow("a brace, not a field") << QStringLiteral("{{title}}") << none;
    }

    void sameNameForEverySongRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        const Run given = songdl({"batch", "-", "--name", name}, "kw\t月亮\nkg\t大海\n");
        QCOMPARE(given.exitCode, 2);
        QCOMPARE(lines(given.err), QStringList{"songdl: " + problem.arg(name) + " (see songdl --help)"});
        const QString ini = home_.filePath(QStringLiteral("config/song-downloader/settings.ini"));
        const Run set = withSettingsFile("[songdl]\nname=" + name.toUtf8() + "\n", {"get", "月亮", "-l", "kw"});
        QCOMPARE(set.exitCode, 2);
        QCOMPARE(lines(set.err), QStringList{"songdl: name in [songdl] of " + ini + ": " + problem.arg(name)});
        QCOMPARE(requests().size(), 0);
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Each field that tells songs apart is enough, alone with any other.
    void songFieldAccepted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("title") << QStringLiteral("{album}/{title}") << QStringLiteral("淡淡幽情/月亮代表我的心.MP3");
        QTest::newRow("id") << QStringLiteral("{library}-{id}") << QStringLiteral("酷我-kw001.MP3");
        QTest::newRow("row") << QStringLiteral("{singer} {row}") << QStringLiteral("邓丽君 0.MP3");
        QTest::newRow("query") << QStringLiteral("{query}.{ext}") << QStringLiteral("月.MP3");
    }

    void songFieldAccepted()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        const Run run = songdl({"get", "月", "-l", "kw", "--no-tags", "-y", "--name", name});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(QFileInfo::exists(file), run.out.constData());
    }
};

QTEST_GUILESS_MAIN(SongdlHelpTest)
#include "test_songdl_help.moc"
