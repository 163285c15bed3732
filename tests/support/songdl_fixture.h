// SPDX-License-Identifier: MIT
#pragma once

// What the tests of the real songdl program share: a stand-in service for the whole test
// case, an empty folder for each test function, songdl run through a pipe, a shell or a
// pseudo-terminal, and readers for what it prints and leaves.

#include "standin/audio_files.h"
#include "standin/media_bytes.h"
#include "files_here.h"
#include "standin_process.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace songdl_test {

inline const QString kToken = QStringLiteral("5eed").repeated(64);

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline QByteArray catalogueMedia(const char* mid, const char* format = "128MP3")
{
    return QByteArray::fromStdString(standin::songAudio(mid, format));
}

inline QByteArray sizedMedia(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = sizedPatternByte(uint64_t(i));
    return bytes;
}

// The media a fault's song is served as, before anything is done to it.
inline QByteArray faultMedia(const QString& fault)
{
    return QByteArray::fromStdString(mediaBytes("fault." + fault.toStdString(), "128MP3"));
}

// A header of a request in the stand-in's log, by name in any letter case; empty when absent.
inline QString headerValue(const QJsonObject& request, const QString& name)
{
    for (const QJsonValue& header : request.value(QLatin1String("headers")).toArray()) {
        if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.toArray().at(1).toString();
    }
    return {};
}

inline QList<QJsonObject> jsonLines(const QByteArray& text)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty())
            objects.append(QJsonDocument::fromJson(line).object());
    }
    return objects;
}

inline QStringList lines(const QByteArray& text)
{
    QStringList all = QString::fromUtf8(text).split(QLatin1Char('\n'));
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

// A file here holding exactly those bytes.
inline bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An archive line of a song saved at path (absolute): its spaces and "%" percent-encoded.
inline QString archiveLine(const QString& song, const QString& path)
{
    QString field = path;
    field.replace(QLatin1Char('%'), QStringLiteral("%25")).replace(QLatin1Char(' '), QStringLiteral("%20"));
    return song + QLatin1Char(' ') + field;
}

// The file's modification time set to when, without touching its bytes.
inline bool setModified(const QString& name, const QDateTime& when)
{
    QFile file(name);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The "event" and "file" name of each track event, in order.
inline QStringList events(const QList<QJsonObject>& objects)
{
    QStringList seen;
    for (const QJsonObject& object : objects) {
        // Progress events come with time, not with what happened to a track.
        if (object.value("event") != QLatin1String("summary") && object.value("event") != QLatin1String("progress"))
            seen << object.value("event").toString() + QLatin1Char(' ')
                    + QFileInfo(object.value("file").toString()).fileName();
    }
    return seen;
}

// The summary event of --json, but for its time (see untimed).
inline QJsonObject summary(int saved, int skipped, int failed, int stopped, bool interrupted, qint64 bytes = 0,
                           int replaced = 0, int notStarted = 0)
{
    return {{"event", "summary"},        {"saved", saved},   {"replaced", replaced},
            {"skipped", skipped},        {"failed", failed}, {"stopped", stopped},
            {"not_started", notStarted}, {"bytes", bytes},   {"interrupted", interrupted}};
}

// A summary event without its time, which varies; the time is checked to be there.
inline QJsonObject untimed(QJsonObject summary)
{
    if (!summary.value("seconds").isDouble() || summary.value("seconds").toDouble() < 0)
        QTest::qFail("the summary has no time", __FILE__, __LINE__);
    summary.remove(QStringLiteral("seconds"));
    return summary;
}

// A summary line without its bytes and time: "3 saved, 0 replaced, 0 skipped, 1 failed".
inline QString untimedLine(const QString& line)
{
    static const QRegularExpression figures(QStringLiteral("; \\d+(\\.\\d)? (B|KiB|MiB) in \\d+:\\d\\d\\.$"));
    if (!figures.match(line).hasMatch())
        return QStringLiteral("<no bytes and time in> ") + line;
    return line.left(figures.match(line).capturedStart());
}

// Columns a line takes on a terminal: two for a wide (Chinese) character, one for the rest
// of what the display writes ("…" among them).
inline qsizetype columnsOf(const QString& line)
{
    qsizetype columns = 0;
    for (const char32_t c : line.toUcs4())
        columns += c >= 0x1100 && c != 0x2026 ? 2 : 1;
    return columns;
}

// The bytes of a file named by bytes (a folder's name need not be UTF-8).
inline QByteArray contentsAt(const QByteArray& path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? file.readAll()
                                                                                       : QByteArray("<missing>");
}

// The names in the current folder, as the file system has them (QDir leaves out
// names that are not UTF-8).
inline QList<QByteArray> namesHere()
{
    QList<QByteArray> names;
    DIR* folder = ::opendir(".");
    while (const dirent* entry = folder ? ::readdir(folder) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    if (folder)
        ::closedir(folder);
    return names;
}

// Every file and folder under folder, as paths relative to it ("a/", "a/b.MP3"), sorted; a
// link shown as "name -> target" and not followed.
inline QStringList treeOf(const QString& folder)
{
    QStringList tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(QDir(folder).absolutePath());
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(info.absoluteFilePath());
        if (info.isSymLink())
            tree << relative + QStringLiteral(" -> ") + info.symLinkTarget().section(QLatin1Char('/'), -1);
        else
            tree << relative + (info.isDir() ? QStringLiteral("/") : QString());
    }
    tree.sort();
    return tree;
}

// A field of the process's /proc status, without its name; empty when there is none.
inline QByteArray statusField(qint64 pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed();
    }
    return {};
}

// Kilobytes of memory the process holds now (VmRSS), or -1.
inline qint64 residentKiB(qint64 pid)
{
    const QByteArray resident = statusField(pid, "VmRSS:");
    return resident.isEmpty() ? -1 : resident.split(' ').value(0).toLongLong();
}

// Time that deliberately passes while endless input keeps coming: half a second for the
// process to read as far as it will, then a second in which its memory has to stay where it
// is (less than 4 MiB more, under 100 MiB in all). Empty when it does, else the figures.
inline QString memoryGrowth(qint64 pid)
{
    QTest::qWait(500);
    const qint64 first = residentKiB(pid);
    QTest::qWait(1'000);
    const qint64 second = residentKiB(pid);
    if (first > 0 && second < 100 * 1024 && second - first < 4 * 1024)
        return {};
    return QStringLiteral("%1 KiB, then %2 KiB").arg(first).arg(second);
}

// The process catches the signal: its handler is in place (the SigCgt mask of its status).
inline bool catchesSignal(qint64 pid, int signal)
{
    return (statusField(pid, "SigCgt:").toULongLong(nullptr, 16) >> (signal - 1)) & 1;
}

// The process holds a track file still being written (an unnamed file, open) with bytes in
// it: a transfer is under way and has brought part of its body.
inline bool writesPartialTrack(qint64 pid)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray path = QFile::encodeName(fds + QLatin1Char('/') + fd);
        char target[4096];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        struct stat file { };
        if (length > 0 && QByteArray(target, length).endsWith(" (deleted)") && ::stat(path.constData(), &file) == 0
            && S_ISREG(file.st_mode) && file.st_size > 0)
            return true;
    }
    return false;
}

// The base of a test class: call startFixture from initTestCase, enterCaseFolder from init
// and stopFixture from cleanupTestCase.
class SongdlFixture : public QObject {
protected:
    QTemporaryDir home_;
    StandinProcess standin_;
    QString logPath_;
    qint64 logStart_ = 0;

    QProcessEnvironment environment(const QString& host, const QString& token) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Neither the locale nor a proxy of the machine running the tests comes in.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "http_proxy", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY", "HTTP_PROXY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("SONG_DOWNLOADER_SERVICE_HOST"), host);
        env.insert(QStringLiteral("SONG_DOWNLOADER_COOKIE_TOKEN"), token);
        // Retries wait 10 ms, 20 ms ... instead of 1 s, 2 s ...: no test sleeps through back-off.
        env.insert(QStringLiteral("SONGDL_TEST_RETRY_FIRST_WAIT_MS"), QStringLiteral("10"));
        return env;
    }

    void prepare(QProcess& process, const QStringList& arguments, const QProcessEnvironment& env) const
    {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::currentPath());
        process.setProgram(QStringLiteral(SONGDL_BIN_DIR "/songdl"));
        process.setArguments(arguments);
    }

    static Run finish(QProcess& process)
    {
        if (!process.waitForFinished(60'000))
            process.kill();
        process.waitForFinished();
        Run run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
                process.readAllStandardError()};
        // Whatever happens, the cookie token never reaches the terminal.
        if (run.out.contains(kToken.toLatin1()) || run.err.contains(kToken.toLatin1()))
            QTest::qFail("songdl printed the cookie token", __FILE__, __LINE__);
        return run;
    }

    Run songdl(const QStringList& arguments, const QByteArray& input = {}, QProcessEnvironment env = {})
    {
        QProcess process;
        prepare(process, arguments, env.isEmpty() ? environment(standin_.serviceHost, kToken) : env);
        process.start();
        process.write(input);
        process.closeWriteChannel();
        return finish(process);
    }

    // songdl through the shell, for what QProcess cannot give it: names that are not UTF-8,
    // limits. The script finds the program as "$SONGDL".
    Run shell(const QString& script, const QByteArray& input = {})
    {
        QProcess process;
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("SONGDL"), QStringLiteral(SONGDL_BIN_DIR "/songdl"));
        prepare(process, {QStringLiteral("-c"), script}, env);
        process.setProgram(QStringLiteral("/bin/sh"));
        process.start();
        process.write(input);
        process.closeWriteChannel();
        return finish(process);
    }

    // songdl with its stdout or stderr on a full disk.
    Run toFullDisk(const QStringList& arguments, const QByteArray& input, bool errors)
    {
        QProcess process;
        prepare(process, arguments, environment(standin_.serviceHost, kToken));
        if (errors)
            process.setStandardErrorFile(QStringLiteral("/dev/full"));
        else
            process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start();
        process.write(input);
        process.closeWriteChannel();
        return finish(process);
    }

    // songdl with its stdout on a pipe whose reader has gone before it starts, as after
    // `songdl ... | head -1` once head has its line.
    Run toClosedPipe(const QStringList& arguments, const QByteArray& input)
    {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0)
            qFatal("no pipe");
        ::close(ends[0]);
        const int writeEnd = ends[1];
        QProcess process;
        prepare(process, arguments, environment(standin_.serviceHost, kToken));
        // dup2 leaves the copy open across exec, unlike the O_CLOEXEC original.
        process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        process.start();
        ::close(writeEnd);
        process.write(input);
        process.closeWriteChannel();
        return finish(process);
    }

    // songdl started on a pseudo-terminal (tests/support/pty_run.py) with that environment.
    void startOnTerminal(QProcess& terminal, const QStringList& arguments, const QProcessEnvironment& env) const
    {
        prepare(terminal,
                QStringList{QStringLiteral(SONGDL_SOURCE_DIR "/tests/support/pty_run.py"),
                            QStringLiteral(SONGDL_BIN_DIR "/songdl")}
                    + arguments,
                env);
        terminal.setProgram(QStringLiteral("/usr/bin/python3"));
        terminal.start();
    }

    // songdl on a pseudo-terminal that is its standard input as well as its output (and its
    // controlling terminal): what the test writes to the process is typed into it.
    void onTypingTerminal(QProcess& terminal, const QStringList& arguments, const QString& term,
                          const QString& lang = QStringLiteral("C.UTF-8")) const
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("PTY_INPUT"), QStringLiteral("1"));
        env.insert(QStringLiteral("TERM"), term);
        env.insert(QStringLiteral("LANG"), lang);
        startOnTerminal(terminal, arguments, env);
    }

    // songdl on a pseudo-terminal of that size, its output only, with TERM set (empty: unset).
    void onTerminal(QProcess& terminal, const QStringList& arguments, const QString& term, int columns = 100,
                    int lines = 30) const
    {
        QProcessEnvironment env = environment(standin_.serviceHost, kToken);
        env.insert(QStringLiteral("PTY_COLUMNS"), QString::number(columns));
        env.insert(QStringLiteral("PTY_LINES"), QString::number(lines));
        if (term.isEmpty())
            env.remove(QStringLiteral("TERM"));
        else
            env.insert(QStringLiteral("TERM"), term);
        startOnTerminal(terminal, arguments, env);
    }

    // songdl with a settings file holding the text (and nothing else: the stand-in comes
    // through the environment), removed afterwards.
    Run withSettingsFile(const QByteArray& text, const QStringList& arguments)
    {
        const QString folder = home_.filePath(QStringLiteral("config/song-downloader"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/settings.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            return {};
        file.close();
        const Run run = songdl(arguments);
        file.remove();
        return run;
    }

    // The requests the stand-in logged since the current test began.
    QList<QJsonObject> requests() const
    {
        QFile log(logPath_);
        if (!log.open(QIODevice::ReadOnly) || !log.seek(logStart_))
            return {};
        return jsonLines(log.readAll());
    }

    QStringList mediaTargets() const
    {
        QStringList targets;
        for (const QJsonObject& request : requests()) {
            if (request.value("port") != QLatin1String("service"))
                targets << request.value("target").toString();
        }
        return targets;
    }

    void startFixture()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(home_.isValid());
        logPath_ = home_.filePath(QStringLiteral("requests.jsonl"));
        standin_ = startStandin(QStringLiteral(SONGDL_BIN_DIR), kToken, logPath_);
        QVERIFY(!standin_.serviceHost.isEmpty());
    }

    void enterCaseFolder()
    {
        // Each case runs in its own empty folder, and sees only its own requests.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString folder = home_.filePath(QString::fromLatin1(QTest::currentTestFunction()) + tag);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir::setCurrent(folder));
        logStart_ = QFileInfo(logPath_).size();
    }

    void stopFixture() { QVERIFY(stopStandin(standin_)); }
};

}  // namespace songdl_test
