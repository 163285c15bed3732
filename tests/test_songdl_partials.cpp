// SPDX-License-Identifier: MIT
// A track stopped half-way by the real songdl keeps its raw body beside where it will land,
// and the next run goes on from it with Range and If-Range while the host still serves that
// version: the track saved is the one a run without a stop saves, byte for byte. A changed
// version, --no-continue (or continue = false) and a part this program cannot vouch for all
// start the track over; a part is never listed, archived or put in a playlist.
#include "songdl_fixture.h"

#include <QJsonArray>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace songdl_test;

namespace {

const QString kTrack = QStringLiteral("故障__替身.MP3");
const QString kPart = QStringLiteral(".故障__替身.MP3.songdl-part");
constexpr qint64 kMetadataBytes = 4096;

// The body a halting fault serves: the song's audio for media-halt-audio, else plain bytes.
QByteArray servedBody(const QString& fault)
{
    if (fault == QLatin1String("media-halt-audio"))
        return catalogueMedia("fault.media-halt-audio");
    return faultMedia(fault);
}

qint64 sizeOf(const QString& name)
{
    const QFileInfo info(name);
    return info.exists() ? info.size() : -1;
}

// The metadata block of a part: its magic line and its JSON object.
QJsonObject metadataOf(const QByteArray& part)
{
    const QByteArray block = part.left(kMetadataBytes);
    return QJsonDocument::fromJson(block.mid(block.indexOf('\n') + 1).trimmed()).object();
}

// The part with its metadata block made of that first line and object, padded as the
// program pads it.
QByteArray withMetadata(const QByteArray& part, const QByteArray& magic, const QJsonObject& metadata)
{
    QByteArray block = magic + QJsonDocument(metadata).toJson(QJsonDocument::Compact) + '\n';
    block.append(kMetadataBytes - block.size(), ' ');
    return block + part.mid(kMetadataBytes);
}

}  // namespace

class SongdlPartialsTest : public SongdlFixture {
    Q_OBJECT

    // Range and If-Range of each distinct media request since the test began ("|" for a
    // plain one); Qt may send a request again by itself, so repeats in a row count once.
    QStringList mediaRanges() const
    {
        QStringList asked;
        for (const QJsonObject& request : requests()) {
            if (request.value("port") != QLatin1String("raw"))
                continue;
            const QString range = headerValue(request, QStringLiteral("Range")) + QLatin1Char('|')
                + headerValue(request, QStringLiteral("If-Range"));
            if (asked.isEmpty() || asked.last() != range)
                asked.append(range);
        }
        return asked;
    }

    // songdl stopped with SIGINT once the halting transfer has brought half the body into
    // the track's part.
    Run stoppedHalfWay(const QStringList& arguments, int signal = SIGINT, const QByteArray& input = {},
                       const QString& part = kPart)
    {
        const QString named = QString::fromUtf8(input + arguments.join(QLatin1Char('\n')).toUtf8());
        static const QRegularExpression faultName(QStringLiteral("fault:([a-z-]+)"));
        const qint64 half = servedBody(faultName.match(named).captured(1)).size() / 2;
        QProcess process;
        prepare(process, arguments, environment(standin_.serviceHost, kToken));
        process.start();
        process.write(input);
        process.closeWriteChannel();
        [&] { QTRY_COMPARE_WITH_TIMEOUT(sizeOf(part), kMetadataBytes + half, 20'000); }();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(process.processId(), signal), 20'000); }();
        if (process.processId() > 0)
            ::kill(pid_t(process.processId()), signal);
        return finish(process);
    }

private slots:
    void initTestCase() { startFixture(); }
    // A stand-in of its own for each case: the halting transfer halts on its first request.
    void init()
    {
        QVERIFY(stopStandin(standin_));
        standin_ = startStandin(QStringLiteral(SONGDL_BIN_DIR), kToken, logPath_);
        QVERIFY(!standin_.serviceHost.isEmpty());
        enterCaseFolder();
    }
    void cleanupTestCase() { stopFixture(); }

    void stoppedTrackGoesOn_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("tags, Ctrl-C") << QStringLiteral("media-halt-once") << QStringList{"get"} << int(SIGINT) << 130;
        QTest::newRow("no tags, SIGTERM")
            << QStringLiteral("media-halt-once") << QStringList{"get", "--no-tags"} << int(SIGTERM) << 143;
        QTest::newRow("batch, four at once")
            << QStringLiteral("media-halt-once") << QStringList{"batch", "-", "-j", "4"} << int(SIGINT) << 130;
        // Audio takes its tags once the track is whole; the part holds the audio as served.
        QTest::newRow("tagged audio") << QStringLiteral("media-halt-audio") << QStringList{"get"} << int(SIGINT) << 130;
    }

    void stoppedTrackGoesOn()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, arguments);
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        const QByteArray body = servedBody(fault);
        const qint64 half = body.size() / 2;
        const bool batch = arguments.first() == QLatin1String("batch");
        const QByteArray input = batch ? ("fault:" + fault + "\n").toUtf8() : QByteArray();
        if (!batch)
            arguments.insert(1, QStringLiteral("fault:") + fault);
        const auto run = [&](const QStringList& more) { return songdl(arguments + more, input); };
        const Run stopped = stoppedHalfWay(arguments + QStringList{"--json"}, signal, input);
        QCOMPARE(stopped.exitCode, exitCode);
        // The raw body so far, never under the track's name.
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList{kPart});
        const QByteArray part = contentsOf(kPart);
        QCOMPARE(part.mid(kMetadataBytes), body.left(half));
        const QJsonObject metadata = metadataOf(part);
        QCOMPARE(metadata.value("song").toString(), QStringLiteral("fault.") + fault);
        QCOMPARE(metadata.value("total").toDouble(), double(body.size()));
        QCOMPARE(metadata.value("held").toDouble(), double(half));
        QCOMPARE(metadata.value("validator_header").toString(), QStringLiteral("ETag"));

        logStart_ = QFileInfo(logPath_).size();
        const Run again = run({});
        QCOMPARE(again.exitCode, 0);
        // Only the rest was asked for, of the version the part holds.
        const QString etag = metadata.value("validator").toString();
        QCOMPARE(mediaRanges(), QStringList{QStringLiteral("bytes=%1-|%2").arg(half).arg(etag)});
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList{kTrack});

        // What a run without a stop saves, in a folder of its own.
        logStart_ = QFileInfo(logPath_).size();
        const Run reference = run({"-o", "whole", "-q"});
        QCOMPARE(reference.exitCode, 0);
        QCOMPARE(mediaRanges(), QStringList{QStringLiteral("|")});
        QCOMPARE(contentsOf(kTrack), contentsOf(QStringLiteral("whole/") + kTrack));
        if (arguments.contains(QStringLiteral("--no-tags")) || fault != QLatin1String("media-halt-audio"))
            QCOMPARE(contentsOf(kTrack), body);  // plain bytes take no tags
        else
            QVERIFY(contentsOf(kTrack).startsWith("ID3") && !body.startsWith("ID3"));
    }

    // A transfer that keeps breaking off fails once its requests are used up; the bytes it
    // brought stay, and the next run asks only for what follows them.
    void failedTransferKeepsItsPart()
    {
        const QByteArray body = faultMedia(QStringLiteral("media-resume-never"));
        const QStringList get{"get", "fault:media-resume-never", "--no-tags", "--retries", "0"};
        const Run failed = songdl(get);
        QCOMPARE(failed.exitCode, 1);
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList{kPart});
        const QByteArray part = contentsOf(kPart);
        const qint64 held = part.size() - kMetadataBytes;
        QVERIFY2(held > body.size() / 2 && held < body.size(), qPrintable(QString::number(held)));
        QCOMPARE(part.mid(kMetadataBytes), body.left(held));
        const QJsonObject metadata = metadataOf(part);
        QCOMPARE(metadata.value("held").toDouble(), double(held));

        logStart_ = QFileInfo(logPath_).size();
        QCOMPARE(songdl(get).exitCode, 1);
        QCOMPARE(mediaRanges().value(0),
                 QStringLiteral("bytes=%1-|%2").arg(held).arg(metadata.value("validator").toString()));
        // It went on and broke again: the part holds more, still the body's first bytes.
        const QByteArray more = contentsOf(kPart);
        QVERIFY(more.size() > part.size());
        QCOMPARE(more.mid(kMetadataBytes), body.left(more.size() - kMetadataBytes));
    }

    // A track named into folders keeps its part in its own folder, beside it.
    void partBesideNestedTrack()
    {
        const QByteArray body = faultMedia(QStringLiteral("media-halt-once"));
        const QStringList get{"get", "fault:media-halt-once", "--no-tags", "--name", "{singer}/{title}"};
        const QString part = QStringLiteral("替身/.故障.MP3.songdl-part");
        QCOMPARE(stoppedHalfWay(get, SIGINT, {}, part).exitCode, 130);
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList({QStringLiteral("替身/"), part}));
        logStart_ = QFileInfo(logPath_).size();
        QCOMPARE(songdl(get).exitCode, 0);
        QCOMPARE(mediaRanges().value(0).section(QLatin1Char('|'), 0, 0),
                 QStringLiteral("bytes=%1-").arg(body.size() / 2));
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList({QStringLiteral("替身/"), QStringLiteral("替身/故障.MP3")}));
        QCOMPARE(contentsOf(QStringLiteral("替身/故障.MP3")), body);
    }

    // A body that could never be continued (no validator) is not written twice: no part is
    // made for it, and a stop leaves nothing.
    void noPartWithoutValidator()
    {
        QProcess process;
        prepare(process, {"get", "fault:media-stall", "--no-tags"}, environment(standin_.serviceHost, kToken));
        process.start();
        process.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(writesPartialTrack(process.processId()), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(process.processId(), SIGINT), 20'000);
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList());
        QVERIFY(process.processId() > 0);
        ::kill(pid_t(process.processId()), SIGINT);
        QCOMPARE(finish(process).exitCode, 130);
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList());
    }

    // A host that answers the request for the rest with something that does not continue
    // the part (a 416, a part of a body of another length) has the track start over from its
    // first byte, rather than fail at once or mix the two.
    void partNotContinuedStartsOver_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("416") << QStringLiteral("media-resume-416");
        QTest::newRow("another total") << QStringLiteral("media-resume-other-total");
    }

    void partNotContinuedStartsOver()
    {
        QFETCH(QString, fault);
        const QByteArray body = faultMedia(fault);
        const QStringList get{"get", "fault:" + fault, "--no-tags", "--retries", "0"};
        QCOMPARE(songdl(get).exitCode, 1);
        const QByteArray part = contentsOf(kPart);
        const qint64 half = body.size() / 2;
        QCOMPARE(part.mid(kMetadataBytes), body.left(half));
        const QString rest =
            QStringLiteral("bytes=%1-|%2").arg(half).arg(metadataOf(part).value("validator").toString());

        logStart_ = QFileInfo(logPath_).size();
        QCOMPARE(songdl(get).exitCode, 1);
        // The kept part asked to go on, then the whole body, then (broken again) its rest.
        QCOMPARE(mediaRanges(), QStringList({rest, QStringLiteral("|"), rest}));
        QCOMPARE(contentsOf(kPart).mid(kMetadataBytes), body.left(half));
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList{kPart});
    }

    // A host whose file changed since the part was kept answers the If-Range with the new
    // version whole: the track is that version alone, never the old part and the new rest.
    void changedVersionStartsOver()
    {
        const QByteArray first = faultMedia(QStringLiteral("media-halt-changed"));
        const QByteArray second = QByteArray::fromStdString(changedMediaBytes(first.toStdString()));
        const qint64 half = first.size() / 2;
        const QStringList get{"get", "fault:media-halt-changed", "--no-tags"};
        const Run stopped = stoppedHalfWay(get);
        QCOMPARE(stopped.exitCode, 130);
        const QString etag = metadataOf(contentsOf(kPart)).value("validator").toString();
        QVERIFY(!etag.isEmpty());

        logStart_ = QFileInfo(logPath_).size();
        const Run again = songdl(get);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(mediaRanges(), QStringList{QStringLiteral("bytes=%1-|%2").arg(half).arg(etag)});
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList{kTrack});
        QCOMPARE(contentsOf(kTrack), second);
    }

    // --no-continue, or continue = false in the settings, fetches the track whole and removes
    // the part; the command line wins over the settings.
    void startOverWhenAsked_data()
    {
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("continued");
        QTest::newRow("--no-continue") << QStringList{"--no-continue"} << QByteArray() << false;
        QTest::newRow("continue = false") << QStringList{} << QByteArray("[songdl]\ncontinue = false\n") << false;
        QTest::newRow("continue = yes") << QStringList{} << QByteArray("[songdl]\ncontinue = yes\n") << true;
        QTest::newRow("--no-continue over continue = true")
            << QStringList{"--no-continue"} << QByteArray("[songdl]\ncontinue = true\n") << false;
    }

    void startOverWhenAsked()
    {
        QFETCH(QStringList, more);
        QFETCH(QByteArray, settings);
        QFETCH(bool, continued);
        const QByteArray body = faultMedia(QStringLiteral("media-halt-once"));
        const QStringList get{"get", "fault:media-halt-once", "--no-tags"};
        QCOMPARE(stoppedHalfWay(get).exitCode, 130);
        QCOMPARE(sizeOf(kPart), kMetadataBytes + body.size() / 2);

        logStart_ = QFileInfo(logPath_).size();
        const Run again = settings.isEmpty() ? songdl(get + more) : withSettingsFile(settings, get + more);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.err, QByteArray());
        const QStringList asked = mediaRanges();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().startsWith(QStringLiteral("bytes=")), continued);
        QCOMPARE(treeOf(QStringLiteral(".")), QStringList{kTrack});
        QCOMPARE(contentsOf(kTrack), body);
    }

    // A bad setting is refused as any other.
    void badContinueSetting()
    {
        const Run run = withSettingsFile("[songdl]\ncontinue = maybe\n", {"get", "fault:media-halt-once"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("continue in [songdl] of"), run.err.constData());
        QCOMPARE(mediaRanges(), QStringList());
    }

    // A part this program cannot vouch for (another program's, an older version's, another
    // song's, one whose metadata does not describe what it holds) is removed and the track
    // fetched whole; one standing as a link is never followed.
    void untrustedPartStartsOver_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("continued");
        QTest::newRow("as kept") << QStringLiteral("none") << true;
        QTest::newRow("another magic line") << QStringLiteral("magic") << false;
        QTest::newRow("metadata blanked") << QStringLiteral("blank") << false;
        QTest::newRow("version 2") << QStringLiteral("version") << false;
        QTest::newRow("another song") << QStringLiteral("song") << false;
        QTest::newRow("another format") << QStringLiteral("format") << false;
        QTest::newRow("held larger than the file") << QStringLiteral("held") << false;
        QTest::newRow("held a fraction") << QStringLiteral("fraction") << false;
        QTest::newRow("total past the bound") << QStringLiteral("total") << false;
        QTest::newRow("held the whole") << QStringLiteral("whole") << false;
        QTest::newRow("weak ETag") << QStringLiteral("weak") << false;
        QTest::newRow("validator with a line break") << QStringLiteral("newline") << false;
        QTest::newRow("unknown validator header") << QStringLiteral("header") << false;
        QTest::newRow("body one byte short") << QStringLiteral("short") << false;
        QTest::newRow("not JSON") << QStringLiteral("json") << false;
        QTest::newRow("a link to a part") << QStringLiteral("link") << false;
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << false;
    }

    void untrustedPartStartsOver()
    {
        QFETCH(QString, change);
        QFETCH(bool, continued);
        const QByteArray body = faultMedia(QStringLiteral("media-halt-once"));
        const QStringList get{"get", "fault:media-halt-once", "--no-tags"};
        QCOMPARE(stoppedHalfWay(get).exitCode, 130);
        const QByteArray part = contentsOf(kPart);
        const QByteArray magic = part.left(part.indexOf('\n') + 1);
        QJsonObject metadata = metadataOf(part);
        QVERIFY(!metadata.isEmpty());
        QByteArray changed = part;
        if (change == QLatin1String("magic")) {
            changed = withMetadata(part, "otherprogram partial body\n", metadata);
        } else if (change == QLatin1String("blank")) {
            changed = QByteArray(kMetadataBytes, '\0') + part.mid(kMetadataBytes);
        } else if (change == QLatin1String("version")) {
            metadata["version"] = 2;
        } else if (change == QLatin1String("song")) {
            metadata["song"] = QStringLiteral("fault.media-halt-changed");
        } else if (change == QLatin1String("format")) {
            metadata["format"] = QStringLiteral("320MP3");
        } else if (change == QLatin1String("held")) {
            metadata["held"] = metadata["held"].toDouble() + 1;
        } else if (change == QLatin1String("fraction")) {
            metadata["held"] = metadata["held"].toDouble() + 0.5;
        } else if (change == QLatin1String("total")) {
            metadata["total"] = 1e15;
        } else if (change == QLatin1String("whole")) {
            metadata["total"] = metadata["held"];
        } else if (change == QLatin1String("weak")) {
            metadata["validator"] = QStringLiteral("W/") + metadata["validator"].toString();
        } else if (change == QLatin1String("newline")) {
            metadata["validator"] = metadata["validator"].toString() + QStringLiteral("\r\nX-Injected: 1");
        } else if (change == QLatin1String("header")) {
            metadata["validator_header"] = QStringLiteral("Content-MD5");
        } else if (change == QLatin1String("short")) {
            changed.chop(1);
        } else if (change == QLatin1String("json")) {
            changed = magic + QByteArray("{\"version\": 1,") + QByteArray(kMetadataBytes, ' ').mid(magic.size() + 14)
                + part.mid(kMetadataBytes);
        }
        const QStringList edits{"version", "song",  "format", "held",    "fraction",
                                "total",   "whole", "weak",   "newline", "header"};
        if (edits.contains(change))
            changed = withMetadata(part, magic, metadata);
        QCOMPARE(changed.size() == part.size(), change != QLatin1String("short"));
        QVERIFY(QFile::remove(kPart));
        if (change == QLatin1String("fifo")) {
            // Never waited on: opening it must not hang the track.
            QVERIFY(::mkfifo(QFile::encodeName(kPart).constData(), 0644) == 0);
        } else if (change == QLatin1String("link")) {
            // The part as kept, elsewhere, and a link to it where a part would stand.
            QVERIFY(QDir().mkpath(QStringLiteral("elsewhere")));
            QVERIFY(writeFile(QStringLiteral("elsewhere/part"), part));
            QVERIFY(QFile::link(QStringLiteral("elsewhere/part"), kPart));
        } else {
            QVERIFY(writeFile(kPart, changed));
        }

        logStart_ = QFileInfo(logPath_).size();
        const Run again = songdl(get);
        QCOMPARE(again.exitCode, 0);
        const QStringList asked = mediaRanges();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().startsWith(QStringLiteral("bytes=")), continued);
        QCOMPARE(contentsOf(kTrack), body);
        if (change == QLatin1String("link")) {
            // The link went; what it pointed to is as it was.
            QCOMPARE(treeOf(QStringLiteral(".")),
                     QStringList({QStringLiteral("elsewhere/"), QStringLiteral("elsewhere/part"), kTrack}));
            QCOMPARE(contentsOf(QStringLiteral("elsewhere/part")), part);
        } else {
            QCOMPARE(treeOf(QStringLiteral(".")), QStringList{kTrack});
        }
    }

    // A part is no track: a stopped run lists it nowhere, neither in its output nor in the
    // archive nor in the playlist, and another saved track of the same run is listed alone.
    void partNeverListed()
    {
        QProcess process;
        prepare(process, {"batch", "-", "--json", "--archive", "songs.archive", "--playlist", "run.m3u"},
                environment(standin_.serviceHost, kToken));
        process.start();
        process.write("kw\t月亮代表我的心\nfault:media-halt-once\n");
        process.closeWriteChannel();
        const qint64 half = faultMedia(QStringLiteral("media-halt-once")).size() / 2;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("月亮代表我的心__邓丽君.MP3")), 20'000);
        QTRY_COMPARE_WITH_TIMEOUT(sizeOf(kPart), kMetadataBytes + half, 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(process.processId(), SIGINT), 20'000);
        QVERIFY(process.processId() > 0);
        ::kill(pid_t(process.processId()), SIGINT);
        const Run run = finish(process);
        QCOMPARE(run.exitCode, 130);
        QVERIFY2(!run.out.contains("songdl-part"), run.out.constData());
        QVERIFY2(!run.err.contains("songdl-part"), run.err.constData());
        QCOMPARE(
            lines(contentsOf(QStringLiteral("songs.archive"))),
            QStringList{archiveLine(QStringLiteral("kw kw001"),
                                    QDir::current().absoluteFilePath(QStringLiteral("月亮代表我的心__邓丽君.MP3")))});
        const QByteArray playlist = contentsOf(QStringLiteral("run.m3u"));
        QVERIFY2(playlist.contains("月亮代表我的心__邓丽君.MP3") && !playlist.contains("songdl-part")
                     && !playlist.contains("故障"),
                 playlist.constData());
        QCOMPARE(treeOf(QStringLiteral(".")),
                 QStringList({kPart, QStringLiteral("run.m3u"), QStringLiteral("songs.archive"),
                              QStringLiteral("月亮代表我的心__邓丽君.MP3")}));
    }
};

QTEST_GUILESS_MAIN(SongdlPartialsTest)
#include "test_songdl_partials.moc"
