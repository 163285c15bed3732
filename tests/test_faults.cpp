// SPDX-License-Identifier: MIT
// The handlers on real widgets against one stand-in that misbehaves in every way its
// fault switches offer (standin/faults.h), one row a switch.
#include "log_capture.h"
#include "base/network.h"
#include "core/media_fetch.h"
#include "rules/rules.h"
#include "standin/audio_files.h"
#include "standin/media_bytes.h"
#include "standin_process.h"
#include "window_driver.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

const QString kToken = QStringLiteral("5a").repeated(128);
constexpr int kNoDataLimitMs = 1500;
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// Well below the stand-in's 20-second stalls: a stalled request must end at the no-data limit,
// a stalled media transfer once each of its requests has reached it.
constexpr int kRowTimeLimitMs = kNoDataLimitMs + 5000;
constexpr int kMediaRowTimeLimitMs = service::MediaFetch::kMaxMediaRequests * kNoDataLimitMs + 5000;
const QString kFaultTrack = QStringLiteral("故障__替身.MP3");
const QString kFaultRow = QStringLiteral("0:替身  故障  专辑：  故障集");

// One fault switch and what the program must show for it.
struct FaultCase {
    QString name;
    QStringList rows;  // the list once the search (search-*) or the double-click (others) is done
    QString saved;     // the track a download that legitimately succeeds saves, else empty
    QString outside;   // the ports other than the service's that the row reaches: "", "media", "media raw", "raw"
    QString earlier;  // an earlier track of the name this row would save, made first; empty when no such file can exist
};

QString goodRow(int number)
{
    return QStringLiteral("%1:替身  好歌%2  专辑：  故障集").arg(number).arg(number + 1);
}

QStringList goodRows(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows.append(goodRow(i));
    return rows;
}

QStringList savedRows()
{
    return {rules::kWaitingRow, rules::kFirstSavedRow, rules::kSecondSavedRow};
}

std::vector<FaultCase> faultCases()
{
    const QStringList none;
    const QStringList waiting{rules::kWaitingRow};
    const QStringList sorry{rules::kWaitingRow, rules::sorryRow(QStringLiteral("128MP3"))};
    const QStringList twoBeforeBroken = goodRows(2);
    std::vector<FaultCase> cases;
    const auto add = [&cases](const QString& name, const QStringList& rows, const QString& saved = {},
                              const QString& outside = {}, const QString& earlier = kFaultTrack) {
        cases.push_back({name, rows, saved, outside, earlier});
    };

    for (const char* kind :
         {"notjson", "empty", "cut", "stall", "redirect-loop", "redirect-media", "array", "number", "songlist-object"})
        add(QStringLiteral("search-") + kind, none);
    add(QStringLiteral("search-trickle"), goodRows(3));
    // The service's own error at any step shows what an answer without the result showed.
    for (const char* kind : {"error", "msg", "403", "503"})
        add(QStringLiteral("search-") + kind, none);
    // Past the 16 MiB cap on a service answer: by the bytes received, and by the declared length.
    add(QStringLiteral("search-over-cap"), none);
    add(QStringLiteral("search-declared-over-cap"), none);
    add(QStringLiteral("search-huge"), goodRows(15));
    for (const char* kind : {"singer-object", "singer-empty", "singer-text", "name-number", "albumname-null",
                             "songmid-number", "songname-bool", "songname-missing"})
        add(QStringLiteral("search-") + kind, twoBeforeBroken);
    add(QStringLiteral("search-songname-number"),
        twoBeforeBroken + QStringList{QStringLiteral("2:替身  1999  专辑：  故障集"), goodRow(3)});
    // A singer of 15 million characters shows its first 200.
    add(QStringLiteral("search-singer-huge"),
        {QStringLiteral("0:替身") + QString(198, QLatin1Char('x')) + QStringLiteral("  好歌1  专辑：  故障集")});
    // A line break in a singer cannot draw a second row that looks like another song.
    add(QStringLiteral("search-singer-linebreak"),
        twoBeforeBroken + QStringList{QStringLiteral("2:替身 2:假  好歌3  专辑：  故障集"), goodRow(3)});

    for (const char* kind : {"notjson", "empty", "number", "cut", "stall", "redirect-loop", "redirect-raw"})
        add(QStringLiteral("details-") + kind, waiting);
    for (const char* kind : {"array", "url-text", "url-member-number", "format-missing", "song-number", "singer-array",
                             "song-missing", "error", "msg", "403", "503", "error-hostile", "status-400"})
        add(QStringLiteral("details-") + kind, sorry);
    add(QStringLiteral("details-trickle"), savedRows(), kFaultTrack, QStringLiteral("media"));

    const QString forbidden = QStringLiteral("abcdef__ghij.MP3");
    const QString lineBreaks = QStringLiteral("第一行第二行__甲乙.MP3");
    add(QStringLiteral("name-forbidden"), savedRows(), forbidden, QStringLiteral("media"), forbidden);
    add(QStringLiteral("name-linebreaks"), savedRows(), lineBreaks, QStringLiteral("media"), lineBreaks);
    add(QStringLiteral("name-empty"), savedRows(), QStringLiteral("__.MP3"), QStringLiteral("media"),
        QStringLiteral("__.MP3"));
    add(QStringLiteral("name-nul"), sorry, {}, {}, {});
    // Saved in this folder, not the one above; the file system gets the surrogate as UTF-8 can say it.
    // Its leading dots go too: a track is never a hidden file.
    const QString surrogate =
        QFile::decodeName(QFile::encodeName(QStringLiteral("故障") + QChar(0xdfb5) + QStringLiteral("__替身.MP3")));
    add(QStringLiteral("name-surrogate"), savedRows(), surrogate, QStringLiteral("media"), surrogate);
    const QString overridden = QStringLiteral("故障__替身gpj.exe.MP3");
    add(QStringLiteral("name-override"), savedRows(), overridden, QStringLiteral("media"), overridden);
    // Names past 200 bytes are shortened at a character boundary and saved, also over an earlier track.
    const QString cut = QString(65, QChar(0x957f)) + QStringLiteral(".MP3");
    add(QStringLiteral("name-long"), savedRows(), cut, QStringLiteral("media"), cut);
    const QString cut248 = QStringLiteral("aa") + QString(64, QChar(0x957f)) + QStringLiteral(".MP3");
    add(QStringLiteral("name-248"), savedRows(), cut248, QStringLiteral("media"), cut248);
    for (const char* bytes : {"249", "255", "300"})
        add(QStringLiteral("name-") + bytes, savedRows(), cut, QStringLiteral("media"), cut);

    for (const char* kind : {"notjson", "empty", "cut", "stall", "redirect-loop", "redirect-media", "array", "number",
                             "no-url", "url-number", "file", "ftp", "data", "unparsable", "error", "msg", "403", "503"})
        add(QStringLiteral("address-") + kind, sorry);
    add(QStringLiteral("address-trickle"), savedRows(), kFaultTrack, QStringLiteral("media"));

    for (const char* kind : {"404", "500", "redirect-loop", "status-400"})
        add(QStringLiteral("media-") + kind, sorry, {}, QStringLiteral("media"));
    for (const char* kind : {"cut", "reset", "stall"})
        add(QStringLiteral("media-") + kind, sorry, {}, QStringLiteral("raw"));
    add(QStringLiteral("media-trickle"), savedRows(), kFaultTrack, QStringLiteral("raw"));
    // A body that cannot be told from a cut one fails; a body without length ended in order is whole.
    add(QStringLiteral("media-empty"), sorry, {}, QStringLiteral("media"));
    add(QStringLiteral("media-nolength-reset"), sorry, {}, QStringLiteral("raw"));
    add(QStringLiteral("media-nolength-close"), savedRows(), kFaultTrack, QStringLiteral("raw"));
    // A byte every 3 s passes the no-data limit each time: every request breaks.
    add(QStringLiteral("media-slow"), sorry, {}, QStringLiteral("raw"));
    // Transfers broken once and asked again for the rest (resumeRanges has the requests).
    for (const char* kind : {"honoured", "lastmod", "ignored"})
        add(QStringLiteral("media-resume-") + kind, savedRows(), kFaultTrack, QStringLiteral("raw"));
    for (const char* kind : {"wrong", "never"})
        add(QStringLiteral("media-resume-") + kind, sorry, {}, QStringLiteral("raw"));
    // A body is saved only when it is the whole of one version: a part of another length, or a
    // 416 that leaves a declared length short, fails; a file that changed is fetched again whole.
    for (const char* kind : {"other-total", "416"})
        add(QStringLiteral("media-resume-") + kind, sorry, {}, QStringLiteral("raw"));
    for (const char* kind : {"etag-changed", "lastmod-changed"})
        add(QStringLiteral("media-resume-") + kind, savedRows(), kFaultTrack, QStringLiteral("raw"));
    // A weak validator ties no part to the first bytes: the whole of the file is asked again,
    // and the track is its second version whole.
    for (const char* kind : {"weak-etag-rewritten", "same-second-rewritten"})
        add(QStringLiteral("media-resume-") + kind, savedRows(), kFaultTrack, QStringLiteral("raw"));
    // A 416 naming another size than the bytes received, a 206 to a request without Range, and an
    // encoded body fail.
    for (const char* kind : {"nolength-416-short", "plain-206", "gzip"})
        add(QStringLiteral("media-") + kind, sorry, {}, QStringLiteral("raw"));
    add(QStringLiteral("media-redirect-raw"), savedRows(), kFaultTrack, QStringLiteral("media raw"));
    // A header block that never ends fails once the header wait has passed.
    add(QStringLiteral("media-endless-headers"), sorry, {}, QStringLiteral("raw"));
    // A transfer that halts once: past the no-data limit the rest is asked for, or the second
    // version whole; the window keeps nothing between runs, so this is its own reconnect.
    for (const char* kind : {"once", "changed", "audio"})
        add(QStringLiteral("media-halt-") + kind, savedRows(), kFaultTrack, QStringLiteral("raw"));
    // Answers that pass only when asked again: the window asks once, so each fails where it is.
    for (const char* kind : {"429-twice", "429-date", "503-x2", "429-wait-600", "429-wait-100", "cut-once"}) {
        add(QStringLiteral("search-") + kind, none);
        add(QStringLiteral("details-") + kind, waiting);
        add(QStringLiteral("address-") + kind, sorry);
    }
    add(QStringLiteral("details-429-x3"), waiting);
    add(QStringLiteral("details-429-wait-4-twice"), waiting);
    add(QStringLiteral("address-429-wait-4-twice"), sorry);
    for (const char* kind : {"503-wait-600", "503-wait-overflow"})
        add(QStringLiteral("details-") + kind, waiting);
    add(QStringLiteral("details-503-json-wait-600"), sorry);
    add(QStringLiteral("media-503-wait-overflow"), sorry, {}, QStringLiteral("media"));
    for (const char* kind : {"429-twice", "429-date", "503-x2", "429-wait-600", "429-wait-100"})
        add(QStringLiteral("media-") + kind, sorry, {}, QStringLiteral("media"));
    // Broken once and asked for the rest, which is answered 503: the window does not ask again.
    add(QStringLiteral("media-resume-503"), sorry, {}, QStringLiteral("raw"));
    return cases;
}

QByteArray faultMedia(const QString& name)
{
    // media-halt-audio serves the song's audio; the other faults plain bytes.
    const std::string mid = "fault." + name.toStdString();
    return QByteArray::fromStdString(name == QLatin1String("media-halt-audio") ? standin::songAudio(mid, "128MP3")
                                                                               : mediaBytes(mid, "128MP3"));
}

// A fault whose file changes during the transfer, so that its second version is what is saved.
bool fileChanges(const QString& name)
{
    return name.endsWith(QLatin1String("-changed"));
}

// A fault whose file changes during the transfer to another of the same length.
bool fileRewritten(const QString& name)
{
    return name.endsWith(QLatin1String("-rewritten"));
}

// The bytes a row that saves its track must leave on disk.
QByteArray savedMedia(const QString& name)
{
    const QByteArray media = faultMedia(name);
    if (fileRewritten(name))
        return QByteArray::fromStdString(rewrittenMediaBytes(media.toStdString()));
    return fileChanges(name) ? QByteArray::fromStdString(changedMediaBytes(media.toStdString())) : media;
}

// The Range and If-Range a resume row's media requests must carry, one "range|if-range" each:
// the first asks for the whole body; each later one for the rest after what has arrived, and
// once the file changed, one asks for the whole new version.
QStringList expectedResumeRanges(const QString& name)
{
    const qint64 size = faultMedia(name).size();
    const QString validator = name.contains(QLatin1String("lastmod"))
        ? QStringLiteral("Tue, 15 Nov 1994 12:45:26 GMT")
        : QStringLiteral("\"%1\"").arg(standin_detail::fnv1a(faultMedia(name).toStdString()));
    QStringList ranges{QStringLiteral("|")};
    // Nothing is resumed on a weak validator: every request asks for the whole.
    if (fileRewritten(name))
        return ranges;
    qint64 received = size / 2;
    const int requests = name.endsWith(QLatin1String("never")) ? service::MediaFetch::kMaxMediaRequests : 2;
    for (int i = 1; i < requests; ++i) {
        ranges.append(QStringLiteral("bytes=%1-|%2").arg(received).arg(validator));
        received += std::max<qint64>(1, (size - received) / 2);
    }
    if (fileChanges(name))
        ranges.append(QStringLiteral("|"));
    return ranges;
}

// The peak resident memory of this process so far, in KiB (VmHWM).
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QString headerValue(const QJsonObject& request, const QString& name)
{
    for (const QJsonValue& header : request.value(QLatin1String("headers")).toArray()) {
        if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.toArray().at(1).toString();
    }
    return {};
}

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    StandinProcess standin_;
    flows::ProgramState program_;  // the state start-up would own: the window's handlers are handed it
    flows::Widgets w_;
    qint64 logOffset_ = 0;
    int tried_ = 0;
    int passed_ = 0;
    int filesLost_ = 0;
    int filesLeft_ = 0;
    std::unique_ptr<LogCapture> log_;  // the whole table runs with every songdl category on

    QStringList rows() const { return listedRows(w_); }
    void search(const QString& library, const QString& query) { pressSearch(program_, library, query); }
    void doubleClickFirstRow() { doubleClickRow(program_, 0); }

    // The request log's entries written since the last call.
    QList<QJsonObject> newRequests()
    {
        QList<QJsonObject> entries;
        QFile log(dir_.filePath(QStringLiteral("requests.jsonl")));
        if (!log.open(QIODevice::ReadOnly) || !log.seek(logOffset_))
            return entries;
        const QByteArray text = log.readAll();
        const qsizetype end = text.lastIndexOf('\n') + 1;  // a line still being written waits for the next call
        logOffset_ += end;
        for (const QByteArray& line : text.left(end).split('\n')) {
            if (!line.isEmpty())
                entries.append(QJsonDocument::fromJson(line).object());
        }
        return entries;
    }

    // The ports other than the service's that these requests reached, as "media raw"; fails
    // the row when any of them carried the token or another of the service's headers.
    static QString checkOutside(const QList<QJsonObject>& requests)
    {
        std::set<QString> ports;
        for (const QJsonObject& request : requests) {
            const QString port = request.value(QLatin1String("port")).toString();
            if (port == QLatin1String("service"))
                continue;
            ports.insert(port);
            const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
            if (line.contains(kToken.toLatin1()))
                return QStringLiteral("token sent to ") + port;
            for (const QJsonValue& header : request.value(QLatin1String("headers")).toArray()) {
                const QString name = header.toArray().at(0).toString().toLower();
                if (name == QLatin1String("cookie") || name == QLatin1String("x-requested-with"))
                    return QStringLiteral("%1 header sent to %2").arg(name, port);
            }
        }
        return QStringList(ports.begin(), ports.end()).join(QLatin1Char(' '));
    }

    static QByteArrayList serviceBodies(const QList<QJsonObject>& requests)
    {
        QByteArrayList bodies;
        for (const QJsonObject& request : requests) {
            if (request.value(QLatin1String("port")).toString() == QLatin1String("service"))
                bodies.append(request.value(QLatin1String("body")).toString().toUtf8());
        }
        return bodies;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        log_ = std::make_unique<LogCapture>();
        standin_ =
            startStandin(QStringLiteral(SONGDL_BIN_DIR), kToken, dir_.filePath(QStringLiteral("requests.jsonl")));
        QVERIFY2(!standin_.serviceHost.isEmpty(), "standin-service did not start");

        w_ = openWindow(program_, service::makeService({.service_host = standin_.serviceHost, .cookie_token = kToken}));
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(QDir::tempPath());
        log_.reset();
        delete w_.window;
        stopStandin(standin_);
        const QByteArray summary =
            QStringLiteral("fault table: %1 cases tried, %2 passed, %3 files lost, %4 files left over\n")
                .arg(tried_)
                .arg(passed_)
                .arg(filesLost_)
                .arg(filesLeft_)
                .toUtf8();
        std::fputs(summary.constData(), stdout);
        QFile file(QStringLiteral(SONGDL_FAULT_SUMMARY));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(summary);
    }

    void cleanup()
    {
        if (QTest::currentTestFunction() != QLatin1String("faults"))
            return;
        ++tried_;
        if (!QTest::currentTestFailed())
            ++passed_;
    }

    // The table names every switch the stand-in has, and only those.
    void everyFaultHasARow()
    {
        const QStringList known = standinFaultNames(QStringLiteral(SONGDL_BIN_DIR));
        QVERIFY(!known.isEmpty());
        QStringList covered;
        for (const FaultCase& fault : faultCases())
            covered.append(fault.name);
        covered.sort();
        QCOMPARE(covered, known);
    }

    void faults_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<FaultCase> cases = faultCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name.toUtf8().constData()) << int(i);
    }

    void faults()
    {
        QFETCH(int, index);
        const FaultCase fault = faultCases().at(std::size_t(index));
        const bool searchFault = fault.name.startsWith(QLatin1String("search-"));
        QVERIFY(QDir(dir_.path()).mkpath(fault.name));
        QVERIFY(QDir::setCurrent(dir_.filePath(fault.name)));
        const QByteArray earlierBytes = "earlier good track, kept through " + fault.name.toUtf8();
        if (!fault.earlier.isEmpty()) {
            QFile earlier(fault.earlier);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write(earlierBytes);
        }
        w_.geshilalan->setCurrentText(QStringLiteral("128MP3"));
        newRequests();

        // Only the stall and trickle rows race the short no-data limit: on a slow machine (the
        // sanitizer build) the stand-in may take longer than that to compose a huge answer.
        const bool timed = fault.name.endsWith(QLatin1String("-stall"))
            || fault.name.endsWith(QLatin1String("-trickle")) || fault.name.endsWith(QLatin1String("-slow"))
            || fault.name.startsWith(QLatin1String("media-halt-"));
        program_.service.noDataLimitMs = timed ? kNoDataLimitMs : service::kNoDataLimitMs;
        service::setHeaderWaitMs(fault.name.endsWith(QLatin1String("-endless-headers")) ? kNoDataLimitMs
                                                                                        : service::kHeaderWaitMs);
        // What an answer past the cap costs is measured on a second one: the first search of
        // a run also brings up Qt's network thread and its buffers, which is no answer's doing.
        const bool overCap = fault.name.endsWith(QLatin1String("over-cap")) && !kSanitized;
        if (overCap)
            search(QStringLiteral("QQ"), QStringLiteral("fault:") + fault.name);
        const qint64 peakBefore = peakResidentKiB();
        QElapsedTimer timer;
        timer.start();
        search(QStringLiteral("QQ"), QStringLiteral("fault:") + fault.name);
        if (!searchFault) {
            QCOMPARE(rows(), QStringList{kFaultRow});
            timer.restart();
            doubleClickFirstRow();
        }
        const qint64 elapsed = timer.elapsed();

        // Tally before asserting, so a failed row still counts what it lost or left.
        const QStringList expectedFiles = fault.earlier.isEmpty() && fault.saved.isEmpty()
            ? QStringList()
            : QStringList{fault.saved.isEmpty() ? fault.earlier : fault.saved};
        const QStringList files = filesHere();
        const bool lost =
            !fault.earlier.isEmpty() && fault.saved.isEmpty() && contentsOf(fault.earlier) != earlierBytes;
        filesLost_ += lost ? 1 : 0;
        for (const QString& file : files)
            filesLeft_ += expectedFiles.contains(file) ? 0 : 1;
        // Nothing may land beside the row folders either, as a name climbing out with ".." would.
        const QStringList above = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        filesLeft_ += above.size() - 1;

        QCOMPARE(standin_.process->state(), QProcess::Running);
        QCOMPARE(rows(), fault.rows);
        if (searchFault)
            QCOMPARE(program_.id_list, QStringList(fault.rows.size(), QStringLiteral("fault.search-ok")));
        QCOMPARE(files, expectedFiles);
        QCOMPARE(above, QStringList{QStringLiteral("requests.jsonl")});
        QVERIFY2(!lost, "the earlier track changed");
        if (!fault.saved.isEmpty())
            QCOMPARE(contentsOf(fault.saved), savedMedia(fault.name));
        if (timed) {
            const bool media = fault.name.startsWith(QLatin1String("media-"));
            QVERIFY2(elapsed < (media ? kMediaRowTimeLimitMs : kRowTimeLimitMs),
                     QByteArray::number(elapsed).constData());
        }
        // An answer past the cap is dropped as it passes it (a declared length over it at
        // once): memory grows by a few times the cap at most (Qt's buffers), never by the
        // 1 GiB declared. A declared length is refused on the headers, but Qt's network
        // thread goes on reading a fast local stream until the abort reaches it, the longer the
        // busier the machine (17 to 26 MiB were seen on a quiet one, 39 MiB beside other
        // tests): four times the cap for that one, still far below what was declared.
        // (Not in the sanitizer build, whose quarantine keeps every freed block resident.)
        if (overCap) {
            const qint64 growthKiB = peakResidentKiB() - peakBefore;
            QVERIFY2(growthKiB < (fault.name.contains(QLatin1String("declared")) ? 64 : 48) * 1024,
                     QByteArray::number(growthKiB).constData());
        }
        if (fault.name.endsWith(QLatin1String("-trickle")))
            QVERIFY2(elapsed > kNoDataLimitMs, "a trickle row should outlast the no-data limit");
        const QList<QJsonObject> requests = newRequests();
        QCOMPARE(checkOutside(requests), fault.outside);
        if (fault.name.startsWith(QLatin1String("media-resume-"))) {
            // Qt's HTTP layer may send a request again by itself when its connection closes
            // early (never more than twice); the program's own requests are the distinct ones.
            QStringList ranges;
            int sent = 0;
            for (const QJsonObject& request : requests) {
                if (request.value(QLatin1String("port")).toString() != QLatin1String("raw"))
                    continue;
                ++sent;
                const QString range = headerValue(request, QStringLiteral("Range")) + QLatin1Char('|')
                    + headerValue(request, QStringLiteral("If-Range"));
                if (ranges.isEmpty() || ranges.last() != range)
                    ranges.append(range);
            }
            QCOMPARE(ranges.join(QLatin1Char(' ')), expectedResumeRanges(fault.name).join(QLatin1Char(' ')));
            QVERIFY2(sent <= 3 * ranges.size(), QByteArray::number(sent).constData());
        }
        QVERIFY(serviceBodies(requests).contains(searchFault ? "w=fault%3A" + fault.name.toUtf8() + "&p=1&n=20"
                                                             : "mid=fault." + fault.name.toUtf8()));

        // The next plain search and download still work.
        search(QStringLiteral("QQ"), QStringLiteral("晴天"));
        QCOMPARE(rows(), QStringList{QStringLiteral("0:周杰伦  晴天  专辑：  魔天伦 世界巡回演唱会")});
        doubleClickFirstRow();
        QCOMPARE(rows(), savedRows());
        QCOMPARE(contentsOf(QStringLiteral("晴天supLivesup__周杰伦.MP3")),
                 QByteArray::fromStdString(standin::songAudio("qq001", "128MP3")));
        QCOMPARE(checkOutside(newRequests()), QStringLiteral("media"));
    }

    // After the whole table: the log says why downloads failed, and never holds the token, the
    // Cookie, another header's value, a form body or an address's query.
    void logHoldsNoSecret()
    {
        const QStringList lines = log_->taken();
        const QString media404 = QStringLiteral(
            "songdl.download: track qq/fault.media-404 128MP3 failed at media: the media host 127.0.0.1:");
        QVERIFY(std::any_of(lines.begin(), lines.end(), [&media404](const QString& line) {
            return line.startsWith(media404) && line.endsWith(QLatin1String(" answered 404 Not Found"));
        }));
        QVERIFY(
            lines.contains(QStringLiteral("songdl.download: track qq/fault.address-no-url 128MP3 failed at address: "
                                          "the service's answer has no usable url")));
        const QString serviceLine =
            QStringLiteral("songdl.exchange: POST http://%1/music/api.php: status 200, ").arg(standin_.serviceHost);
        const auto exchanges = std::count_if(lines.begin(), lines.end(),
                                             [&](const QString& line) { return line.startsWith(serviceLine); });
        QVERIFY(exchanges > 2 * tried_);
        const QString all = lines.join(QLatin1Char('\n'));
        for (const QString& never :
             {kToken, QStringLiteral("Cookie"), QStringLiteral("encrypt_data"), QStringLiteral("Mozilla"),
              QStringLiteral("XMLHttpRequest"), QStringLiteral("mid="), QStringLiteral("w=fault"),
              QStringLiteral("search="), QStringLiteral("get_song=")})
            QVERIFY2(!all.contains(never), qPrintable(never));
    }
};

QTEST_MAIN(FaultsTest)
#include "test_faults.moc"
