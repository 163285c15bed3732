// SPDX-License-Identifier: MIT
#include "client/headers.h"
#include "core/process_guard.h"
#include "client/settings.h"
#include "client/settings_file.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>
#include <sys/stat.h>

namespace {

// The run of sixteen digits repeated sixteen times makes 256 lower-case hexadecimal characters.
// Since the run recurs, the tests can look for "0123456789abcdef" in a message to catch a leaked
// token, even when only a long piece of it was printed.
const QString kToken = QStringLiteral("0123456789abcdef").repeated(16);

// The QFile is destroyed on return, which flushes and closes it, so the caller can read the path
// at once. Opening with WriteOnly truncates, so a second call on the same directory replaces the
// earlier settings.ini; exampleFileOnceFilledIn relies on this.
QString writeIni(const QTemporaryDir& dir, const QString& contents)
{
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents.toUtf8());
    return path;
}

// Qt's permission flags do not have the values of the octal mode bits, so a mode cannot simply be
// cast. Each read or write bit is looked up and its flag added: 0640 gives ReadOwner, WriteOwner
// and ReadGroup. Execute bits are not in the table and are dropped.
QFileDevice::Permissions permissionsOf(int mode)
{
    const std::pair<int, QFileDevice::Permission> bits[]{
        {0400, QFileDevice::ReadOwner},  {0200, QFileDevice::WriteOwner}, {0040, QFileDevice::ReadGroup},
        {0020, QFileDevice::WriteGroup}, {0004, QFileDevice::ReadOther},  {0002, QFileDevice::WriteOther}};
    QFileDevice::Permissions permissions;
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

// The window program's environment: its settings file in home/song-downloader/, the
// variables left out, on the display platform given. No desktop notification from here
// (settings_notice tests that on a bus of its own).
QProcessEnvironment programEnvironment(const QTemporaryDir& home, const QString& platform)
{
    // The copy of the test's own environment keeps what a child process needs to start, such as
    // its library paths; the lines below then override what would make a run depend on the
    // machine.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // A host or token set in the shell that runs the tests would reach the program and change the
    // outcome. Tests that want these variables insert them after this call.
    env.remove(QLatin1String(service::kHostVariable));
    env.remove(QLatin1String(service::kTokenVariable));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Removing the bus address alone is not enough, because D-Bus clients also look for a socket
    // named bus in XDG_RUNTIME_DIR. The temporary directory has none.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    return env;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data only fills
// a table, and the slot of the same name is then called once for each row, taking its columns with
// QFETCH. Some tests call the service functions in this process; those named program... start the
// built song-downloader and judge it by its exit status and output.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots. Test mode turns QStandardPaths away from the user's real
    // directories, but only in this process; child processes get their own place through
    // XDG_CONFIG_HOME in programEnvironment.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void hostForms_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("valid");
        QTest::newRow("name") << QStringLiteral("music.example.com") << true;
        QTest::newRow("name-port") << QStringLiteral("localhost:8080") << true;
        QTest::newRow("ipv4-port") << QStringLiteral("127.0.0.1:5000") << true;
        QTest::newRow("ipv6") << QStringLiteral("[::1]") << true;
        QTest::newRow("ipv6-port") << QStringLiteral("[2001:db8::1]:80") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("scheme") << QStringLiteral("http://music.example.com") << false;
        QTest::newRow("path") << QStringLiteral("music.example.com/music") << false;
        QTest::newRow("userinfo") << QStringLiteral("user@music.example.com") << false;
        QTest::newRow("space") << QStringLiteral("music example.com") << false;
        QTest::newRow("control") << QStringLiteral("music\r\nX: y") << false;
        // Together with the next row this pins the port range to 1 to 65535: 0 is one below it,
        // and 65536 is one above what sixteen bits hold.
        QTest::newRow("port-zero") << QStringLiteral("host:0") << false;
        QTest::newRow("port-too-big") << QStringLiteral("host:65536") << false;
        QTest::newRow("empty-port") << QStringLiteral("host:") << false;
        // The text has the shape of a dotted name, so it must not be accepted as a host name after
        // failing as an IPv4 address: 256 does not fit in a byte.
        QTest::newRow("bad-ipv4") << QStringLiteral("256.1.1.1") << false;
        // Without brackets the colons of an IPv6 address cannot be told from the one before a
        // port.
        QTest::newRow("ipv6-unbracketed") << QStringLiteral("::1") << false;
        QTest::newRow("ipv6-bad") << QStringLiteral("[zz::1]") << false;
        QTest::newRow("underscore") << QStringLiteral("my_host") << false;
        // A regular expression ending in $ also matches just before a final line feed, so each
        // form of host, name, name with port, IPv4 and IPv6, has a row that would pass under such
        // a pattern.
        QTest::newRow("name-line-feed") << QStringLiteral("music.example.com\n") << false;
        QTest::newRow("name-port-line-feed") << QStringLiteral("localhost:8080\n") << false;
        QTest::newRow("ipv4-line-feed") << QStringLiteral("127.0.0.1\n") << false;
        QTest::newRow("ipv6-line-feed") << QStringLiteral("[::1]\n") << false;
    }

    void hostForms()
    {
        QFETCH(QString, host);
        QFETCH(bool, valid);
        QCOMPARE(service::isValidServiceHost(host), valid);
    }

    void sources_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QStringList>("env");  // NAME=value pairs
        // An empty host makes sources() take its error branch, where errorNames is a list of words
        // parted by spaces, each of which must occur in the message.
        QTest::addColumn<QString>("host");     // expected, or empty for an error
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("errorNames");
        const QString hostVar = QLatin1String(service::kHostVariable);
        const QString tokenVar = QLatin1String(service::kTokenVariable);
        QTest::newRow("file-only") << QStringLiteral("service_host=a.example\ncookie_token=%1\n").arg(kToken)
                                   << QStringList() << QStringLiteral("a.example") << kToken << QString();
        QTest::newRow("env-overrides-file")
            << QStringLiteral("service_host=a.example\n") << QStringList{hostVar + QStringLiteral("=b.example:81")}
            << QStringLiteral("b.example:81") << QString() << QString();
        // The null ini means that no file is written at all, so this row also shows that a missing
        // settings file is no error when the host comes from the environment.
        QTest::newRow("no-token-is-allowed") << QString() << QStringList{hostVar + QStringLiteral("=h")}
                                             << QStringLiteral("h") << QString() << QString();
        // An empty token variable counts as no token and is accepted, unlike an empty host
        // variable, which the row "empty-env-host" expects to be refused.
        QTest::newRow("empty-token-is-none")
            << QString() << QStringList{hostVar + QStringLiteral("=h"), tokenVar + QLatin1Char('=')}
            << QStringLiteral("h") << QString() << QString();
        QTest::newRow("missing-host") << QString() << QStringList() << QString() << QString()
                                      << QStringLiteral("service_host");
        // The variable is set, though empty, so it still takes precedence over the file. The valid
        // a.example must not be used in its place, and the result is an error about service_host.
        QTest::newRow("empty-env-host") << QStringLiteral("service_host=a.example\n")
                                        << QStringList{hostVar + QLatin1Char('=')} << QString() << QString()
                                        << QStringLiteral("service_host");
        QTest::newRow("bad-host-file") << QStringLiteral("service_host=http://x\n") << QStringList() << QString()
                                       << QString() << QStringLiteral("service_host settings.ini");
        // The expected words depend on where the bad value came from: the name of the variable
        // here, settings.ini in the rows that take it from the file.
        QTest::newRow("short-token") << QString()
                                     << QStringList{hostVar + QStringLiteral("=h"), tokenVar + QStringLiteral("=abc")}
                                     << QString() << QString() << QStringLiteral("cookie_token ") + tokenVar;
        // Upper-casing leaves the length at 256 and changes only the letters, so the refusal can
        // come only from the case of the digits.
        QTest::newRow("upper-token") << QStringLiteral("cookie_token=%1\n").arg(kToken.toUpper())
                                     << QStringList{hostVar + QStringLiteral("=h")} << QString() << QString()
                                     << QStringLiteral("cookie_token settings.ini");
        // Two halves of 128 characters with a comma between make 257. A reader that split values
        // at commas would see a list here; the value has to arrive whole and be refused.
        QTest::newRow("token-with-commas") << QStringLiteral("cookie_token=%1,%1\n").arg(kToken.left(128))
                                           << QStringList{hostVar + QStringLiteral("=h")} << QString() << QString()
                                           << QStringLiteral("cookie_token settings.ini");
        QTest::newRow("token-line-feed") << QString()
                                         << QStringList{hostVar + QStringLiteral("=h"),
                                                        tokenVar + QLatin1Char('=') + kToken + QLatin1Char('\n')}
                                         << QString() << QString() << QStringLiteral("cookie_token");
        // The doubled backslash puts the two characters \n into the file, inside quotes, so the
        // value stays on one line of the file. Whether read as a line feed or as two characters,
        // it makes the token longer than 256.
        QTest::newRow("token-line-feed-file")
            << QStringLiteral("service_host=h\ncookie_token=\"%1\\n\"\n").arg(kToken) << QStringList() << QString()
            << QString() << QStringLiteral("cookie_token settings.ini");
        // Every character is a valid digit, but there are 257 of them, so this row checks the
        // upper limit of the length alone.
        QTest::newRow("long-token") << QString()
                                    << QStringList{hostVar + QStringLiteral("=h"),
                                                   tokenVar + QLatin1Char('=') + kToken + QLatin1Char('0')}
                                    << QString() << QString() << QStringLiteral("cookie_token");
    }

    void sources()
    {
        QFETCH(QString, ini);
        QFETCH(QStringList, env);
        QFETCH(QString, host);
        QFETCH(QString, token);
        QFETCH(QString, errorNames);
        const QTemporaryDir dir;
        // QTest keeps null and empty strings apart, so a row can ask for a path where no file
        // exists rather than for an empty file.
        const QString path = ini.isNull() ? dir.filePath(QStringLiteral("absent.ini")) : writeIni(dir, ini);
        // Starts empty, not from the system environment, so only the variables named in the row
        // can play a part.
        QProcessEnvironment environment;
        // Each pair is split at its first "=" only: section 0 to 0 is the name, and section 1
        // onwards is the rest with any further "=" or line feed kept. "NAME=" thus becomes a
        // variable that is set but empty.
        for (const QString& pair : env)
            environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));

        const service::SettingsResult result = service::loadSettings(environment, path);
        if (host.isEmpty()) {
            QVERIFY(!result.settings);
            for (const QString& name : errorNames.split(QLatin1Char(' ')))
                QVERIFY2(result.error.contains(name), qPrintable(result.error));
            // The message is meant to be printed as a single line, so a line feed in a rejected
            // value must not get into it.
            QVERIFY(!result.error.contains(QLatin1Char('\n')));
            // Case is ignored here because the row "upper-token" would otherwise leak its token
            // without being noticed.
            QVERIFY(!result.error.contains(QStringLiteral("0123456789abcdef"), Qt::CaseInsensitive));
        } else {
            QVERIFY2(result.settings.has_value(), qPrintable(result.error));
            QCOMPARE(result.settings->service_host, host);
            QCOMPARE(result.settings->cookie_token, token);
        }
    }

    // write_tags: absent is false; true or false as written; anything else names the key.
    void writeTags_data()
    {
        QTest::addColumn<QString>("ini");
        // Three outcomes in one number: 1 and 0 are the value of write_tags in an accepted file,
        // and -1 means the whole file is refused.
        QTest::addColumn<int>("expected");  // -1: refused
        QTest::newRow("absent") << QString() << 0;
        QTest::newRow("true") << QStringLiteral("write_tags=true\n") << 1;
        QTest::newRow("false") << QStringLiteral("write_tags=false\n") << 0;
        // The spellings songdl's tags takes, in any case.
        QTest::newRow("yes") << QStringLiteral("write_tags=yes\n") << 1;
        QTest::newRow("upper case") << QStringLiteral("write_tags=TRUE\n") << 1;
        QTest::newRow("on") << QStringLiteral("write_tags=On\n") << 1;
        QTest::newRow("one") << QStringLiteral("write_tags=1\n") << 1;
        QTest::newRow("no") << QStringLiteral("write_tags=NO\n") << 0;
        QTest::newRow("off") << QStringLiteral("write_tags=off\n") << 0;
        QTest::newRow("zero") << QStringLiteral("write_tags=0\n") << 0;
        QTest::newRow("spaces around") << QStringLiteral("  write_tags =  true  \n") << 1;
        QTest::newRow("key in upper case") << QStringLiteral("WRITE_TAGS=true\n") << 1;
        QTest::newRow("in [General]") << QStringLiteral("[general]\nwrite_tags=true\n") << 1;
        // An empty value is neither true nor a way of leaving the key out; it is refused, while an
        // absent key gives false.
        QTest::newRow("empty") << QStringLiteral("write_tags=\n") << -1;
        QTest::newRow("maybe") << QStringLiteral("write_tags=maybe\n") << -1;
        QTest::newRow("two") << QStringLiteral("write_tags=2\n") << -1;
        // A ";" after the value is part of it, not a comment.
        QTest::newRow("semicolon after") << QStringLiteral("write_tags=true ; say so\n") << -1;
        QTest::newRow("comment line") << QStringLiteral("; write_tags=true\n") << 0;
        // Keys after a section header belong to that section, so this write_tags is not the
        // window's and the default, false, stays.
        QTest::newRow("in [songdl]") << QStringLiteral("[songdl]\nwrite_tags=true\n") << 0;
    }

    void writeTags()
    {
        QFETCH(QString, ini);
        QFETCH(int, expected);
        const QTemporaryDir dir;
        // The host goes first so that it lies before any section header the row may add. After
        // "[songdl]" it would count as a key of that section, and loading would fail for want of a
        // host.
        const QString path = writeIni(dir, QStringLiteral("service_host=a.example\n") + ini);
        const service::SettingsResult result = service::loadSettings({}, path);
        if (expected < 0) {
            QVERIFY(!result.settings);
            // The message has to give both the key and the full path, so that the user knows which
            // file to edit.
            QVERIFY2(result.error.contains(QStringLiteral("write_tags in ") + path), qPrintable(result.error));
            QVERIFY(!result.error.contains(QLatin1Char('\n')));
        } else {
            QVERIFY2(result.settings.has_value(), qPrintable(result.error));
            QCOMPARE(result.settings->write_tags, expected == 1);
        }
    }

    // The file as written: values byte for byte, comments only at the start of a line, names in
    // any case, [General] as the keys before any section.
    void readAsWritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // QByteArray() is null and means that the lookup finds nothing; QByteArray("") is empty
        // but not null and means that the key is there without a value. The rows "no equals" and
        // "empty value" differ in just this.
        QTest::addColumn<QByteArray>("value");  // null: absent
        QTest::newRow("semicolon") << QByteArray("output=a;b\n") << QString() << "output" << QByteArray("a;b");
        QTest::newRow("hash") << QByteArray("output=a#b\n") << QString() << "output" << QByteArray("a#b");
        QTest::newRow("comma") << QByteArray("format=APE,MV\n") << QString() << "format" << QByteArray("APE,MV");
        // These bytes are not valid UTF-8, yet the parser hands them over unchanged. Judging the
        // encoding is left to loadSettings, and to the keys its reader uses, as the rows of
        // eachProgramItsOwnKeys show.
        QTest::newRow("not UTF-8 kept") << QByteArray("output=\xff\xfe\n") << QString() << "output"
                                        << QByteArray("\xff\xfe");
        // The file holds C:\new with one backslash. Outside quotes it is an ordinary character;
        // read as an escape, \n would break the path in two.
        QTest::newRow("backslash kept") << QByteArray("output=C:\\new\n") << QString() << "output"
                                        << QByteArray("C:\\new");
        // Within quotes a backslash does escape: the file holds "a;b \"c\"", the outer quotes go,
        // each \" becomes a plain quote, and a;b "c" is left.
        QTest::newRow("quoted") << QByteArray("output=\"a;b \\\"c\\\"\"\n") << QString() << "output"
                                << QByteArray("a;b \"c\"");
        QTest::newRow("spaces and CRLF") << QByteArray(" output \t= \tx y \r\n") << QString() << "output"
                                         << QByteArray("x y");
        // The three bytes of the mark must be skipped before the first name is read. Left in place
        // they would become part of the key, and a lookup of output would find nothing.
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbfoutput=x\n") << QString() << "output"
                                         << QByteArray("x");
        QTest::newRow("semicolon comment") << QByteArray("; output=x\n") << QString() << "output" << QByteArray();
        QTest::newRow("indented hash comment") << QByteArray("  # output=x\n") << QString() << "output" << QByteArray();
        QTest::newRow("section in any case")
            << QByteArray("[SongDL]\nJobs=3\n") << QStringLiteral("songdl") << "jobs" << QByteArray("3");
        QTest::newRow("other section") << QByteArray("[other]\njobs=3\n") << QStringLiteral("songdl") << "jobs"
                                       << QByteArray();
        // The same key occurs in two sections. The empty section name asks for [General], so the
        // answer is 4, and the 3 under [songdl] does not get in the way.
        QTest::newRow("general") << QByteArray("[songdl]\njobs=3\n[General]\njobs=4\n") << QString() << "jobs"
                                 << QByteArray("4");
        QTest::newRow("last wins") << QByteArray("jobs=3\njobs=5\n") << QString() << "jobs" << QByteArray("5");
        QTest::newRow("empty value") << QByteArray("jobs=\n") << QString() << "jobs" << QByteArray("");
        QTest::newRow("no equals") << QByteArray("jobs\n") << QString() << "jobs" << QByteArray();
    }

    void readAsWritten()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        const auto read = service::SettingsFile::parse(file).value(section, key);
        // Parsing works on bytes in memory, so these rows need no file on disk.
        QCOMPARE(read.has_value(), !value.isNull());
        if (read)
            QCOMPARE(*read, value);
    }

    // A value the window reads that is not UTF-8 names its key; songdl's keys and its section
    // are not the window's concern, nor write_tags songdl's.
    void eachProgramItsOwnKeys_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The enumerator travels through the table as an int and is cast back to SettingsReader in
        // the call to loadSettings.
        QTest::addColumn<int>("reader");     // service::SettingsReader
        QTest::addColumn<QString>("error");  // empty: read; %1: the file
        const int window = int(service::SettingsReader::Window);
        const int songdl = int(service::SettingsReader::Songdl);
        QTest::newRow("host not UTF-8") << QByteArray("service_host=h\xff\n") << window
                                        << QStringLiteral("service_host in %1 is not UTF-8 text");
        // The byte c3 opens a two-byte UTF-8 sequence, but a line feed follows instead of the
        // second byte. The token is checked for songdl as well, so both readers share this key.
        QTest::newRow("token not UTF-8") << QByteArray("service_host=h\ncookie_token=\xc3\n") << songdl
                                         << QStringLiteral("cookie_token in %1 is not UTF-8 text");
        QTest::newRow("write_tags not UTF-8 for the window")
            << QByteArray("service_host=h\nwrite_tags=\xc3\n") << window
            << QStringLiteral("write_tags in %1 is not UTF-8 text");
        // The escape and bell bytes must appear in the message as the visible text \x1b and \x07.
        // Printed raw, they would be carried out by the terminal.
        QTest::newRow("write_tags escaped for the window")
            << QByteArray("service_host=h\nwrite_tags=\x1b]0;x\x07\n") << window
            << QStringLiteral("write_tags in %1 is \"\\x1b]0;x\\x07\", not true or false (yes/no, on/off, 1/0)");
        // The same value stops the window. For songdl the key is not its own, so neither the word
        // nor, in the next row, the encoding is looked at.
        QTest::newRow("write_tags bad for songdl")
            << QByteArray("service_host=h\nwrite_tags=maybe\n") << songdl << QString();
        QTest::newRow("write_tags not UTF-8 for songdl")
            << QByteArray("service_host=h\nwrite_tags=\xff\n") << songdl << QString();
        QTest::newRow("songdl's section for the window")
            << QByteArray("service_host=h\n[songdl]\njobs=40\noutput=\xff\ntags=maybe\n") << window << QString();
        QTest::newRow("unknown keys not UTF-8") << QByteArray("service_host=h\ncolour=\xff\n") << window << QString();
    }

    void eachProgramItsOwnKeys()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, reader);
        QFETCH(QString, error);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QFile ini(path);
        QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write(file) == file.size());
        // The QFile stays in scope, so without this close the buffered bytes might not be on disk
        // when loadSettings reads the path.
        ini.close();
        const service::SettingsResult result = service::loadSettings({}, path, service::SettingsReader(reader));
        if (error.isEmpty()) {
            QVERIFY2(result.settings.has_value(), qPrintable(result.error));
            QCOMPARE(result.settings->service_host, QStringLiteral("h"));
        } else {
            QVERIFY(!result.settings);
            // The whole message is compared, not just a part of it, so a change of wording in
            // loadSettings has to be made in these rows too.
            QCOMPARE(result.error, error.arg(path));
        }
    }

    // Near misses of a known section or key are named, one line each; others are left alone.
    void nearMisses_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("named");  // what each warning line names, in order
        QTest::newRow("none") << QByteArray("service_host=h\n[songdl]\njobs=2\n") << QStringList();
        QTest::newRow("in any case") << QByteArray("SERVICE_HOST=h\n[SongDL]\n") << QStringList();
        QTest::newRow("far") << QByteArray("colour=blue\n[elsewhere]\n") << QStringList();
        QTest::newRow("section") << QByteArray("[songd]\n") << QStringList{"[songd]"};
        // Two edits lead from sngdll to songdl: put in the o, take out one l. A name that far off
        // still has to be reported.
        QTest::newRow("section two edits") << QByteArray("[sngdll]\n") << QStringList{"[sngdll]"};
        QTest::newRow("general misspelt") << QByteArray("[Genral]\n") << QStringList{"[Genral]"};
        QTest::newRow("window key") << QByteArray("servce_host=h\n") << QStringList{"servce_host"};
        // The key stands before any section, where songdl would not look for it. It is reported
        // because it is near format, one of the songdl keys that nearMisses() passes in.
        QTest::newRow("songdl key outside its section") << QByteArray("fromat=APE\n") << QStringList{"fromat"};
        // In the file the key comes before the section, but the expected list has the section
        // first: section warnings come ahead of key warnings.
        QTest::newRow("two") << QByteArray("cookie_tokn=\n[songld]\n") << QStringList{"[songld]", "cookie_tokn"};
        // Inside [songdl] songdl itself names every key it does not know.
        QTest::newRow("inside songdl's section") << QByteArray("[songdl]\nfromat=APE\n") << QStringList();
    }

    void nearMisses()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, named);
        // Only songdl's keys are handed in. The window's keys and the section names are not, yet
        // the rows expect them to be recognised, so nearMissWarnings has to know those itself.
        const QStringList warnings =
            service::nearMissWarnings(service::SettingsFile::parse(file), QStringLiteral("settings.ini"),
                                      {QStringLiteral("format"), QStringLiteral("jobs")});
        // A difference in number ends the test here, which keeps the index in the loop below
        // within the list of warnings.
        QCOMPARE(warnings.size(), named.size());
        for (qsizetype i = 0; i < named.size(); ++i)
            QVERIFY2(warnings.at(i).startsWith(QStringLiteral("warning: %1 in settings.ini ").arg(named.at(i))),
                     qPrintable(warnings.at(i)));
    }

    // A name near two known ones means the nearer, in whatever order the keys are listed.
    void nearestIsMeant_data()
    {
        QTest::addColumn<QStringList>("songdlKeys");
        QTest::addColumn<QString>("meant");
        QTest::newRow("nearer listed first") << QStringList{"tags", "name"} << QStringLiteral("tags in [songdl]");
        // Both names lie within the two edits that still count as a near miss, so a search that
        // stopped at the first one close enough would suggest name in this row.
        QTest::newRow("nearer listed last") << QStringList{"name", "tags"} << QStringLiteral("tags in [songdl]");
    }

    void nearestIsMeant()
    {
        QFETCH(QStringList, songdlKeys);
        QFETCH(QString, meant);
        // "nags": one edit from tags, two from name.
        const QStringList warnings = service::nearMissWarnings(service::SettingsFile::parse("nags=1\n"),
                                                               QStringLiteral("settings.ini"), songdlKeys);
        // Comparing the whole list also makes sure that a single warning is given, although two
        // known keys are near.
        QCOMPARE(warnings,
                 QStringList{QStringLiteral("warning: nags in settings.ini is no setting, left alone; %1 is "
                                            "meant?")
                                 .arg(meant)});
    }

    void editDistance_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");
        QTest::newRow("same") << "songdl"
                              << "songdl" << 0;
        // Letters that differ only in case count as equal, which is why SERVICE_HOST and [SongDL]
        // give no near-miss warning.
        QTest::newRow("case") << "SongDL"
                              << "songdl" << 0;
        QTest::newRow("one gone") << "songd"
                                  << "songdl" << 1;
        // A swap of neighbouring letters is not one edit but two: r becomes o and o becomes r. The
        // limit for near misses therefore has to be at least two for this common slip to be
        // caught.
        QTest::newRow("swapped") << "fromat"
                                 << "format" << 2;
        QTest::newRow("one more") << "formats"
                                  << "format" << 1;
        // Both words have six letters and agree only in the fifth, u, so five replacements are
        // needed.
        QTest::newRow("far") << "colour"
                             << "output" << 5;
        QTest::newRow("empty") << ""
                               << "jobs" << 4;
    }

    void editDistance()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        // The distance must not depend on which word comes first, so each row is checked both ways
        // round.
        QCOMPARE(service::editDistance(a, b), distance);
        QCOMPARE(service::editDistance(b, a), distance);
    }

    void cookieWithoutToken()
    {
        const service::HeaderSet headers = service::makeHeaders({QStringLiteral("h"), QString()});
        // The cookie has to be the first header in the set, since the test reads it by position.
        // Without a token encrypt_data stays in the cookie with nothing after its "=".
        QCOMPARE(headers.first().second,
                 QByteArray("Tip_of_the_day=2; encrypt_data=; SL_GWPT_Show_Hide_tmp=1; SL_wptGlobTipTmp=1"));
        // The cookie above is 76 characters long without a token; the 256 of kToken bring it to
        // 332, so the token goes in once and unchanged.
        QCOMPARE(service::makeHeaders({QStringLiteral("h"), kToken}).first().second.size(), 332);
    }

    // The example file the package installs, filled in as a user would: each setting's
    // "# " removed and its value written after "=".
    void exampleFileOnceFilledIn()
    {
        QFile example(QStringLiteral(SONGDL_SOURCE_DIR "/packaging/examples/settings.ini"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        const QString shipped = QString::fromUtf8(example.readAll());
        const QTemporaryDir dir;
        const QProcessEnvironment noEnvironment;
        // As shipped, the settings are commented out, so loading must end in the message that
        // service_host is not set, not in a complaint about the syntax of the file.
        const service::SettingsResult asShipped = service::loadSettings(noEnvironment, writeIni(dir, shipped));
        QVERIFY(!asShipped.settings);
        QVERIFY2(asShipped.error.startsWith(QStringLiteral("service_host is not set")), qPrintable(asShipped.error));

        QString filled = shipped;
        const QString host = QStringLiteral("music.example.com:8080");
        const std::pair<QString, QString> values[] = {{QStringLiteral("service_host"), host},
                                                      {QStringLiteral("cookie_token"), kToken}};
        for (const auto& [key, value] : values) {
            // MultilineOption lets ^ and $ match at each line, and the dot does not cross a line
            // feed, so exactly one commented line is taken, from its "# " to its end.
            const QRegularExpression line(QStringLiteral("^# %1=.*$").arg(key), QRegularExpression::MultilineOption);
            // The replacement below would change every match, or silently none. Demanding one
            // match makes the test fail here when the example file no longer has the setting in
            // the expected form.
            QCOMPARE(filled.count(line), 1);
            filled.replace(line, key + QLatin1Char('=') + value);
        }
        const service::SettingsResult result = service::loadSettings(noEnvironment, writeIni(dir, filled));
        QVERIFY2(result.settings.has_value(), qPrintable(result.error));
        QCOMPARE(result.settings->service_host, host);
        QCOMPARE(result.settings->cookie_token, kToken);
    }

    // The program itself: one line on stderr, exit status 2, no window, no token.
    void programRefusesBadSettings_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QByteArray>("ini");
        // A null host or token leaves the variable unset, and an empty ini means that no settings
        // file is written.
        QTest::newRow("no-host") << QString() << QString() << QStringLiteral("service_host") << QByteArray();
        QTest::newRow("bad-host") << QStringLiteral("a b") << QString() << QStringLiteral("service_host")
                                  << QByteArray();
        // 255 valid digits and a G keep the length at 256, so it is the last character alone that
        // makes the token bad.
        QTest::newRow("bad-token") << QStringLiteral("h") << kToken.left(255) + QLatin1Char('G')
                                   << QStringLiteral("cookie_token") << QByteArray();
        QTest::newRow("host-line-feed") << QStringLiteral("h\n") << QString() << QStringLiteral("service_host")
                                        << QByteArray();
        QTest::newRow("ipv6-line-feed") << QStringLiteral("[::1]\n") << QString() << QStringLiteral("service_host")
                                        << QByteArray();
        QTest::newRow("token-line-feed") << QStringLiteral("h") << kToken + QLatin1Char('\n')
                                         << QStringLiteral("cookie_token") << QByteArray();
        // The host comes from the environment and the file holds nothing but write_tags, which
        // shows that the file is still read and checked when the variables suffice for the host.
        QTest::newRow("bad-write-tags") << QStringLiteral("h") << QString() << QStringLiteral("write_tags")
                                        << QByteArray("write_tags=maybe\n");
        QTest::newRow("write-tags-not-utf8")
            << QStringLiteral("h") << QString() << QStringLiteral("write_tags") << QByteArray("write_tags=\xfe\n");
    }

    void programRefusesBadSettings()
    {
        QFETCH(QString, host);
        QFETCH(QString, token);
        QFETCH(QString, named);
        QFETCH(QByteArray, ini);
        const QTemporaryDir home;
        if (!ini.isEmpty()) {
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral("song-downloader")));
            QFile file(home.filePath(QStringLiteral("song-downloader/settings.ini")));
            // The file is closed at the end of this block, before the program starts, so the
            // program sees all of its contents.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size());
        }
        // The offscreen platform works without a display. If the program wrongly accepted the
        // settings it would open its window and keep running, and the wait of 20 seconds below
        // would fail.
        QProcessEnvironment env = programEnvironment(home, QStringLiteral("offscreen"));
        if (!host.isNull())
            env.insert(QLatin1String(service::kHostVariable), host);
        if (!token.isNull())
            env.insert(QLatin1String(service::kTokenVariable), token);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SONGDL_BIN_DIR "/song-downloader"), {});
        QVERIFY(program.waitForFinished(20'000));
        QCOMPARE(program.exitCode(), 2);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // One line feed in all, and that at the very end, means exactly one complete line.
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY(err.endsWith(QLatin1Char('\n')));
        QVERIFY2(err.contains(named), qPrintable(err));
        // The path is expected even in rows where no file exists or the bad value came from a
        // variable, so that the user learns where the settings belong.
        QVERIFY(err.contains(home.path() + QStringLiteral("/song-downloader/settings.ini")));
        QVERIFY(!err.contains(QStringLiteral("0123456789abcdef")));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }

    // Group or others able to read a token in the settings file: one line of warning.
    void settingsFileWarning_data()
    {
        QTest::addColumn<QString>("ini");  // null: no file
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("warns");
        const QString withToken = QStringLiteral("service_host=h\ncookie_token=%1\n").arg(kToken);
        QTest::newRow("token-0644") << withToken << 0644 << true;
        QTest::newRow("token-0640") << withToken << 0640 << true;
        QTest::newRow("token-0604") << withToken << 0604 << true;
        QTest::newRow("token-0600") << withToken << 0600 << false;
        QTest::newRow("token-0400") << withToken << 0400 << false;
        // The mode alone is no reason to warn: without a token, or with an empty one as in the
        // next row, the file holds nothing to keep from other users.
        QTest::newRow("no-token-0644") << QStringLiteral("service_host=h\n") << 0644 << false;
        QTest::newRow("empty-token-0644") << QStringLiteral("service_host=h\ncookie_token=\n") << 0644 << false;
        QTest::newRow("no-file") << QString() << 0644 << false;
    }

    void settingsFileWarning()
    {
        QFETCH(QString, ini);
        QFETCH(int, mode);
        QFETCH(bool, warns);
        const QTemporaryDir dir;
        const QString path = ini.isNull() ? dir.filePath(QStringLiteral("absent.ini")) : writeIni(dir, ini);
        // The mode is set only after the contents are written, because a file with mode 0400 could
        // not be opened for writing by an ordinary user.
        if (!ini.isNull())
            QVERIFY(QFile::setPermissions(path, permissionsOf(mode)));
        const auto warning = service::settingsFileWarning(path);
        QCOMPARE(warning.has_value(), warns);
        if (warning) {
            QVERIFY(warning->contains(path));
            QVERIFY(!warning->contains(QLatin1Char('\n')));
            QVERIFY(!warning->contains(QStringLiteral("0123456789abcdef")));
        }
    }

    // The program itself warns once on stderr and goes on to open its window (here it stops
    // there: the display it is given does not exist).
    void programWarnsOfAReadableToken_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("warns");
        QTest::newRow("0644") << 0644 << true;
        QTest::newRow("0600") << 0600 << false;
    }

    void programWarnsOfAReadableToken()
    {
        QFETCH(int, mode);
        QFETCH(bool, warns);
        const QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("song-downloader")));
        const QString path = home.filePath(QStringLiteral("song-downloader/settings.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("service_host=127.0.0.1:9\ncookie_token=%1\n").arg(kToken).toUtf8());
        file.close();
        QVERIFY(QFile::setPermissions(path, permissionsOf(mode)));

        QProcess program;
        // Qt cannot load a platform of this name, so it prints a message containing it and ends
        // the process as soon as the application object is made. That message is the proof,
        // checked below, that the settings were accepted.
        program.setProcessEnvironment(programEnvironment(home, QStringLiteral("no-such-display")));
        // Qt ends the process by aborting. Where the system writes core files to the working
        // directory, such a file lands in the temporary directory and is removed with it.
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(SONGDL_BIN_DIR "/song-downloader"), {});
        QVERIFY(program.waitForFinished(20'000));
        const QStringList lines = QString::fromUtf8(program.readAllStandardError()).split(QLatin1Char('\n'));
        QVERIFY2(lines.join(QLatin1Char('\n')).contains(QStringLiteral("no-such-display")),
                 "the window was not reached");
        const QString warning =
            QStringLiteral("song-downloader: warning: %1 holds the cookie token and other users may "
                           "read it: chmod 600 %1")
                .arg(path);
        // The colon matters in this filter: it picks the lines with the program's own prefix,
        // while Qt's lines, or a path such as song-downloader/settings.ini, do not match.
        // Comparing the whole list shows that the warning comes once or not at all.
        QCOMPARE(lines.filter(QStringLiteral("song-downloader:")), warns ? QStringList{warning} : QStringList());
        // The warning has to come before Qt's complaint about the display, that is, before the
        // program tries to open its window.
        QCOMPARE(lines.first() == warning, warns);
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("0123456789abcdef")));
    }

    // The program's own lines on stderr for a settings file: a bad value with what a terminal
    // would act on written out, and a near miss named; each one line.
    void programLinesForTheFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("exitCode");  // -1: any (the window is reached and fails there)
        QTest::addColumn<QString>("line");  // the line about the file; %1: the file
        QTest::newRow("escapes in write_tags")
            << QByteArray("service_host=h\nwrite_tags=\x1b[2J\xe2\x80\xae\n") << 2
            << QStringLiteral("song-downloader: write_tags in %1 is \"\\x1b[2J\\u202e\", not true or false "
                              "(yes/no, on/off, 1/0)");
        QTest::newRow("write_tags not UTF-8") << QByteArray("service_host=h\nwrite_tags=\xe9\n") << 2
                                              << QStringLiteral("song-downloader: write_tags in %1 is not UTF-8 text");
        // A near miss is only a warning, so the program goes on to its window. It then fails on
        // the display, and the exit status of that failure is not checked.
        QTest::newRow("near miss") << QByteArray("service_host=h\nwrite_tag=true\n") << -1
                                   << QStringLiteral("song-downloader: warning: write_tag in %1 is no setting, left "
                                                     "alone; write_tags is meant?");
        // In a section name the escape byte is shown as a space, not as \x1b as in a quoted value.
        // The name still counts as one edit from songdl.
        QTest::newRow("near miss with an escape")
            << QByteArray("service_host=h\n[songd\x1b]\n") << -1
            << QStringLiteral("song-downloader: warning: [songd ] in %1 is no section either program reads, left "
                              "alone; [songdl] is meant?");
    }

    void programLinesForTheFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        const QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("song-downloader")));
        const QString path = home.filePath(QStringLiteral("song-downloader/settings.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size());
        file.close();
        QProcess program;
        program.setProcessEnvironment(programEnvironment(home, QStringLiteral("no-such-display")));
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(SONGDL_BIN_DIR "/song-downloader"), {});
        QVERIFY(program.waitForFinished(20'000));
        if (exitCode >= 0)
            QCOMPARE(program.exitCode(), exitCode);
        const QByteArray err = program.readAllStandardError();
        // Checked on the raw bytes and over all of stderr, so an escape byte in any line fails the
        // test, not only in the line compared below.
        QVERIFY(!err.contains('\x1b'));
        const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'));
        QCOMPARE(lines.filter(QStringLiteral("song-downloader:")), QStringList{line.arg(path)});
    }

    // The window reads the same file the same way: a FIFO does not hold it before the window,
    // /dev/zero is not read without end, a file over 1 MiB is not read for seconds. Each stops
    // the program with one line naming the file, as a bad value in it does.
    void programRefusesAnUnusableFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");  // %1: the file
        QTest::newRow("FIFO") << QStringLiteral("fifo")
                              << QStringLiteral("song-downloader: the settings file %1 is a pipe, not a regular file");
        QTest::newRow("/dev/zero") << QStringLiteral("device")
                                   << QStringLiteral("song-downloader: the settings file %1 is a device, not a "
                                                     "regular file");
        // 50 times 1024 times 1024 is 52428800, the size that programRefusesAnUnusableFile gives
        // the file and the number the message must show.
        QTest::newRow("50 MB") << QStringLiteral("large")
                               << QStringLiteral("song-downloader: the settings file %1 is larger than 1 MiB "
                                                 "(52428800 bytes); settings take a few lines");
    }

    void programRefusesAnUnusableFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        const QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("song-downloader")));
        const QString path = home.filePath(QStringLiteral("song-downloader/settings.ini"));
        if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading normally waits until someone opens it for writing, which
            // nobody does here. A program that simply opened its settings file would hang until
            // the timeout.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // A symbolic link is enough to put the device at the settings path; the message must
            // then describe what the link leads to, not the link.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QFile file(path);
            // The file begins with a valid setting, so its size is the only reason to refuse it.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("service_host=h\n") > 0);
            QVERIFY(file.resize(50 * 1024 * 1024));  // the rest reads as NUL bytes
        }
        QProcess program;
        program.setProcessEnvironment(programEnvironment(home, QStringLiteral("no-such-display")));
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(SONGDL_BIN_DIR "/song-downloader"), {});
        // A program still waiting on its file is killed and waited for before the test is failed,
        // because QFAIL returns from the slot at once.
        if (!program.waitForFinished(20'000)) {
            program.kill();
            program.waitForFinished();
            QFAIL("the program was held up by its settings file");
        }
        QCOMPARE(program.exitCode(), 2);
        const QStringList lines = QString::fromUtf8(program.readAllStandardError()).split(QLatin1Char('\n'));
        QCOMPARE(lines.filter(QStringLiteral("song-downloader:")), QStringList{line.arg(path)});
    }

    // Last: it changes this test process for good. (Linux shows the flag through prctl only.)
    void processBecomesNonDumpable()
    {
        service::keepSecretsFromOtherProcesses();
        // PR_GET_DUMPABLE gives 1 for an ordinary process and 0 once the flag is cleared. With the
        // flag at 0 the kernel writes no core dump and keeps other processes of the same user from
        // attaching or reading its memory.
        QCOMPARE(::prctl(PR_GET_DUMPABLE), 0);
    }
};

// The guiless main creates a QCoreApplication, so the tests themselves need no display; windows
// are a matter for the child processes only. The moc output is included below because the class
// with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
