// SPDX-License-Identifier: MIT
// songdl with tracks past 4 GiB, tagged: every byte of the audio arrives, the chunk offsets
// point at it; and a stop signal while a large tagged track streams ends the run at once
// with nothing left.

#include "standin/sized_media.h"
#include "support/standin_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <csignal>

namespace {

constexpr qint64 kPiece = 8 * 1024 * 1024;
constexpr qint64 kPastFourGiB = (qint64(1) << 32) + 41700;

QList<QJsonObject> jsonLines(const QByteArray& out)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

// The file's bytes [from, end) equal the body's bytes from servedFrom on.
bool sameAsServed(QFile& file, qint64 from, const standin::SizedMedia& body, qint64 servedFrom)
{
    if (file.size() - from != qint64(body.size()) - servedFrom || !file.seek(from))
        return false;
    std::string served;
    for (qint64 at = servedFrom; at < qint64(body.size()); at += kPiece) {
        const qint64 length = std::min<qint64>(kPiece, qint64(body.size()) - at);
        const QByteArray saved = file.read(length);
        served = body.bytes(uint64_t(at), size_t(length));
        if (saved.size() != length || std::memcmp(saved.constData(), served.data(), size_t(length)) != 0) {
            qWarning("the saved bytes differ from the served ones in the piece at %lld", at);
            return false;
        }
    }
    return true;
}

// Where the top-level atom of that type starts, its header's length and its size, walking the
// file's headers; {-1} when there is none.
struct TopAtom {
    qint64 start = -1;
    int header = 0;
    qint64 size = 0;
};

TopAtom topAtom(QFile& file, const char* type)
{
    for (qint64 at = 0; file.seek(at);) {
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            break;
        qint64 size = qFromBigEndian<quint32>(head.constData());
        int header = 8;
        if (size == 1 && head.size() == 16) {
            size = qFromBigEndian<qint64>(head.constData() + 8);
            header = 16;
        }
        if (head.mid(4, 4) == type)
            return {at, header, size};
        if (size < header)
            break;
        at += size;
    }
    return {};
}

}  // namespace

class LargeTracksTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    StandinProcess standin_;

    QProcess* songdl(const QStringList& arguments, const QString& folder)
    {
        auto* process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("SONG_DOWNLOADER_SERVICE_HOST"), standin_.serviceHost);
        process->setProcessEnvironment(env);
        process->setProgram(QStringLiteral(SONGDL_BIN_DIR "/songdl"));
        process->setArguments(arguments + QStringList{QStringLiteral("-o"), folder, QStringLiteral("--json")});
        process->start();
        return process;
    }

    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private slots:
    void initTestCase()
    {
        // Two tracks past 4 GiB, one at a time.
        if (QStorageInfo(QDir::tempPath()).bytesAvailable() < 3 * kPastFourGiB)
            QSKIP("less than 13 GiB free for the temporary folder");
        standin_ = startStandin(QStringLiteral(SONGDL_BIN_DIR));
        QVERIFY(!standin_.serviceHost.isEmpty());
    }

    void cleanupTestCase() { QVERIFY(stopStandin(standin_)); }

    // 4 GiB and 41,700 bytes: nothing of it is cut, the audio after the MP3's tag is the
    // served audio, and the M4A's moov (first, with 64-bit chunk offsets) is laid again with
    // every chunk offset moved to where its audio now is.
    void pastFourGiB_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("format");
        QTest::newRow("MP3") << "mp3"
                             << "128MP3";
        QTest::newRow("M4A, moov first") << "m4a"
                                         << "24AAC";
    }

    void pastFourGiB()
    {
        QFETCH(QString, container);
        QFETCH(QString, format);
        const QTemporaryDir folder;
        const QString query = QStringLiteral("sized-%1:%2:big").arg(container).arg(kPastFourGiB);
        QProcess* process = songdl({QStringLiteral("get"), query, QStringLiteral("-f"), format}, folder.path());
        QVERIFY(process->waitForFinished(400'000));
        QCOMPARE(process->exitCode(), 0);
        const QList<QJsonObject> out = jsonLines(process->readAllStandardOutput());
        QVERIFY(!out.isEmpty());
        // The track's event, after any progress events of the long transfer.
        const auto track = std::find_if(out.begin(), out.end(), [](const QJsonObject& event) {
            return event.value("event").toString() != QLatin1String("progress");
        });
        QVERIFY(track != out.end());
        const QJsonObject saved = *track;
        QCOMPARE(saved.value("event").toString(), QStringLiteral("saved"));
        QVERIFY(saved.value("tagged").toBool());

        const auto body = standin::SizedMedia::make(*standin::sizedContainerNamed(container.toStdString()),
                                                    format.toStdString(), uint64_t(kPastFourGiB));
        QVERIFY(body && body->size() == uint64_t(kPastFourGiB));
        QFile file(saved.value("file").toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(qint64(saved.value("bytes").toDouble()), file.size());
        if (container == QLatin1String("mp3")) {
            const QByteArray header = file.read(10);
            QVERIFY(header.startsWith("ID3\x03"));
            qint64 tag = 10;
            for (int i = 6; i < 10; ++i)
                tag += qint64(uchar(header[i]) & 0x7f) << (7 * (9 - i));
            QVERIFY(sameAsServed(file, tag, *body, 0));
            return;
        }
        // What the stand-in served before its mdat: its moov, and where that started.
        const std::string head = body->bytes(0, 1 << 20);
        const qsizetype servedMoov = QByteArray::fromRawData(head.data(), qsizetype(head.size())).indexOf("moov") - 4;
        const qint64 servedMdat = servedMoov + qFromBigEndian<quint32>(head.data() + servedMoov);
        const TopAtom moov = topAtom(file, "moov");
        const TopAtom mdat = topAtom(file, "mdat");
        QCOMPARE(moov.start, qint64(servedMoov));
        QVERIFY(mdat.start > servedMdat && mdat.header == 16 && mdat.size == qint64(body->size()) - servedMdat);
        QVERIFY(sameAsServed(file, mdat.start, *body, servedMdat));
        // Each chunk offset moved by what the moov grew: the first still names the first frame.
        QVERIFY(file.seek(moov.start));
        const QByteArray laid = file.read(moov.size);
        const qsizetype co64 = laid.indexOf("co64");
        QVERIFY(co64 > 0);
        const qint64 entries = qFromBigEndian<quint32>(laid.constData() + co64 + 8);
        QVERIFY(entries > 65000);
        QCOMPARE(qFromBigEndian<qint64>(laid.constData() + co64 + 12), mdat.start + mdat.header);
        const QByteArray servedMoovBytes =
            QByteArray::fromRawData(head.data() + servedMoov, qsizetype(servedMdat - servedMoov));
        const qsizetype servedCo64 = servedMoovBytes.indexOf("co64");
        const qint64 delta = mdat.start - servedMdat;
        for (const qint64 i : {qint64(0), entries / 2, entries - 1}) {
            QCOMPARE(qFromBigEndian<qint64>(laid.constData() + co64 + 12 + 8 * i),
                     qFromBigEndian<qint64>(servedMoovBytes.constData() + servedCo64 + 12 + 8 * i) + delta);
        }
    }

    // A stop signal while a large tagged track streams over an earlier one (--force-overwrites):
    // the run ends within a second, with its exit status, no track reported after it, nothing
    // left, and the earlier track untouched.
    void stopWhileATaggedTrackStreams_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }

    void stopWhileATaggedTrackStreams()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        const QTemporaryDir folder;
        const QString earlier = folder.filePath(QStringLiteral("sized big__替身.MP3"));
        QFile old(earlier);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("earlier") == 7);
        old.close();
        const QString query = QStringLiteral("sized-mp3:%1:big").arg(qint64(64) << 30);
        QProcess* process = songdl({QStringLiteral("get"), query, QStringLiteral("--force-overwrites")}, folder.path());
        // Streaming: a few hundred MiB written already.
        const auto written = [process] {
            QFile io(QStringLiteral("/proc/%1/io").arg(process->processId()));
            if (!io.open(QIODevice::ReadOnly))
                return qint64(0);
            for (const QByteArray& line : io.readAll().split('\n')) {
                if (line.startsWith("wchar: "))
                    return line.mid(7).toLongLong();
            }
            return qint64(0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(written() > (qint64(300) << 20), 60'000);
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(process->processId()), signal);
        QVERIFY(process->waitForFinished(10'000));
        const qint64 took = stopping.elapsed();
        qInfo("ended %lld ms after the signal", took);
        QVERIFY2(took < 1000, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(process->exitCode(), exitCode);
        const QList<QJsonObject> out = jsonLines(process->readAllStandardOutput());
        for (const QJsonObject& line : out)
            QVERIFY(line.value("event").toString() != QLatin1String("saved"));
        QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("sized big__替身.MP3")});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("earlier"));
    }
};

QTEST_GUILESS_MAIN(LargeTracksTest)
#include "test_large_tracks.moc"
