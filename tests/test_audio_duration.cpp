// SPDX-License-Identifier: MIT
// A track's playing time read from its container's header, as the download core reads it for
// songdl's playlists: the stand-in's real audio (checked against TagLib's reading), headers
// that carry frame counts, and hostile headers, which give -1 or a sane number at once, in
// small reads.

#include "core/audio_duration.h"
#include "standin/audio_files.h"

#include <fileref.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

namespace {

QByteArray bytesOf(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// What the reader asked for: the reads and their bytes in all.
struct Reads {
    int count = 0;
    qint64 bytes = 0;
};

int secondsOf(const QByteArray& track, Reads* reads = nullptr)
{
    return service::audioSeconds(
        [&track, reads](qint64 offset, char* data, qint64 length) {
            if (reads) {
                ++reads->count;
                reads->bytes += length;
            }
            if (offset < 0 || length < 0 || offset + length > track.size())
                return false;
            std::memcpy(data, track.constData() + offset, size_t(length));
            return true;
        },
        track.size());
}

void putBigEndian32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToBigEndian(value, bytes.data() + at);
}

void putLittleEndian32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// An ID3v2.3 tag of size bytes of padding, header included.
QByteArray id3v2(int size)
{
    QByteArray tag("ID3\x03\x00\x00", 6);
    const int body = size - 10;
    for (int shift : {21, 14, 7, 0})
        tag += char((body >> shift) & 0x7f);
    return tag + QByteArray(body, '\0');
}

// silentMp3's first frame (MPEG-1 stereo: side information of 32 bytes) carrying an info
// frame's fields after it.
QByteArray withInfoFrame(QByteArray mp3, const char* magic, quint32 flags, quint32 frames)
{
    mp3.replace(36, 4, magic);
    putBigEndian32(mp3, 40, flags);
    putBigEndian32(mp3, 44, frames);
    return mp3;
}

QByteArray withVbri(QByteArray mp3, quint32 frames)
{
    mp3.replace(36, 4, "VBRI");
    mp3.replace(40, 10, QByteArray(10, '\0'));
    putBigEndian32(mp3, 50, frames);
    return mp3;
}

QByteArray atom(const char* type, const QByteArray& payload)
{
    QByteArray bytes(4, '\0');
    putBigEndian32(bytes, 0, quint32(8 + payload.size()));
    return bytes + type + payload;
}

// An MP4 whose moov holds one mvhd of that version, time scale and duration.
QByteArray mp4WithMvhd(int version, quint32 scale, quint64 duration)
{
    QByteArray mvhd(version == 1 ? 32 : 20, '\0');
    mvhd[0] = char(version);
    if (version == 1) {
        putBigEndian32(mvhd, 20, scale);
        qToBigEndian(duration, mvhd.data() + 24);
    } else {
        putBigEndian32(mvhd, 12, scale);
        putBigEndian32(mvhd, 16, quint32(duration));
    }
    return atom("ftyp", "M4A \0\0\0\0M4A ") + atom("moov", atom("mvhd", mvhd)) + atom("mdat", QByteArray(64, '\0'));
}

// The stand-in's Monkey's Audio with header fields changed (the header follows the
// descriptor's 52 bytes).
QByteArray apeWith(int blocks, qsizetype field, quint32 value)
{
    QByteArray ape = bytesOf(standin::silentApe(blocks));
    putLittleEndian32(ape, 52 + field, value);
    return ape;
}

}  // namespace

class TestAudioDuration : public QObject {
    Q_OBJECT

private slots:
    // The stand-in's songs, in every format, read as TagLib reads their length.
    void standinAudioAsTagLibReadsIt_data()
    {
        QTest::addColumn<QString>("mid");
        QTest::addColumn<QString>("format");
        for (const char* mid : {"qq001", "kw001", "xm001", "kg001", "bd001", "wy001"}) {
            for (const char* format : {"128MP3", "320MP3", "24AAC", "MV", "APE"})
                QTest::addRow("%s %s", mid, format) << QString::fromLatin1(mid) << QString::fromLatin1(format);
        }
    }

    void standinAudioAsTagLibReadsIt()
    {
        QFETCH(QString, mid);
        QFETCH(QString, format);
        const QByteArray audio = bytesOf(standin::songAudio(mid.toStdString(), format.toStdString()));
        QTemporaryDir dir;
        const QString extension = format.endsWith(QLatin1String("MP3")) ? QStringLiteral("mp3")
            : format == QLatin1String("APE")                            ? QStringLiteral("ape")
                                                                        : QStringLiteral("m4a");
        const QString path = dir.filePath(QStringLiteral("track.") + extension);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(audio) == audio.size());
        file.close();
        const TagLib::FileRef ref(QFile::encodeName(path).constData());
        QVERIFY(!ref.isNull() && ref.audioProperties());
        const int tagLibSeconds = qRound(ref.audioProperties()->lengthInMilliseconds() / 1000.0);
        QVERIFY(tagLibSeconds >= 1 && tagLibSeconds <= 2);
        QCOMPARE(secondsOf(audio), tagLibSeconds);
    }

    // Lengths made to measure: a frame of MPEG-1 Layer III is 1152 samples, one of AAC 1024,
    // all at 44.1 kHz.
    void knownLengths_data()
    {
        QTest::addColumn<QByteArray>("track");
        QTest::addColumn<int>("seconds");
        const QByteArray mp3 = bytesOf(standin::silentMp3(128, 383, "mark"));  // 10.005 s
        QTest::newRow("MP3 at a constant 128 kbit/s") << mp3 << 10;
        QTest::newRow("MP3 at 320 kbit/s, 2.5 s rounded up") << bytesOf(standin::silentMp3(320, 96, "")) << 3;
        QTest::newRow("MP3 at 320 kbit/s, 2.46 s rounded down") << bytesOf(standin::silentMp3(320, 94, "")) << 2;
        QTest::newRow("MP3 behind two ID3v2 tags") << id3v2(300) + id3v2(4096) + mp3 << 10;
        QTest::newRow("MP3 with ID3v1 and APE tags at its end") << mp3
                + QByteArray("APETAGEX\xd0\x07\0\0\x20\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32)
                + QByteArray("TAG") + QByteArray(125, ' ') << 10;
        QTest::newRow("MP3 with a Xing frame count") << withInfoFrame(mp3, "Xing", 1, 1000) << 26;
        QTest::newRow("MP3 with an Info frame count") << withInfoFrame(mp3, "Info", 15, 2297) << 60;
        QTest::newRow("MP3 with a Xing frame without the count") << withInfoFrame(mp3, "Xing", 6, 1000) << 10;
        QTest::newRow("MP3 with a VBRI frame count") << withVbri(mp3, 2000) << 52;
        QTest::newRow("M4A") << bytesOf(standin::silentMp4(standin::Mp4Kind::Audio, 431, "mark")) << 10;
        QTest::newRow("MP4 video") << bytesOf(standin::silentMp4(standin::Mp4Kind::Video, 431, "mark")) << 10;
        QTest::newRow("MP4 mvhd version 1") << mp4WithMvhd(1, 1000, 185'400) << 185;
        QTest::newRow("APE of one frame") << bytesOf(standin::silentApe(294'912)) << 7;
        QTest::newRow("APE of three frames (header)") << apeWith(44100, 12, 3) << 14;
        QTest::newRow("APE of no frame") << apeWith(44100, 12, 0) << 0;
    }

    void knownLengths()
    {
        QFETCH(QByteArray, track);
        QFETCH(int, seconds);
        QCOMPARE(secondsOf(track), seconds);
    }

    // Bytes whose header cannot tell, or tells what no track can be: -1, never a hang.
    void hostileHeaders_data()
    {
        QTest::addColumn<QByteArray>("track");
        const QByteArray mp3 = bytesOf(standin::silentMp3(128, 40, ""));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not audio at all, only words");
        QTest::newRow("FLAC") << QByteArray("fLaC\0\0\0\x22", 8) + QByteArray(200, '\0');
        QTest::newRow("ID3v2 tag claiming past the end") << id3v2(20).left(10) + QByteArray(10, '\0');
        QTest::newRow("one MPEG frame header and nothing else") << mp3.left(4);
        QTest::newRow("Xing count of 2^32 - 1 frames") << withInfoFrame(mp3, "Xing", 1, 0xffffffffu);
        QTest::newRow("VBRI count of 2^32 - 1 frames") << withVbri(mp3, 0xffffffffu);
        QTest::newRow("mvhd time scale 0") << mp4WithMvhd(0, 0, 1000);
        QTest::newRow("mvhd duration unknown") << mp4WithMvhd(0, 1000, 0xffffffffu);
        QTest::newRow("mvhd version 1 duration unknown") << mp4WithMvhd(1, 1000, ~quint64(0));
        QTest::newRow("mvhd of a year") << mp4WithMvhd(1, 1, 365ull * 24 * 3600);
        QByteArray truncatedMvhd = mp4WithMvhd(0, 1000, 5000);
        truncatedMvhd.truncate(truncatedMvhd.indexOf("mvhd") + 10);
        QTest::newRow("mvhd cut short") << truncatedMvhd;
        QByteArray longMoov = mp4WithMvhd(0, 1000, 5000);
        putBigEndian32(longMoov, longMoov.indexOf("moov") - 4, 0x7fffffff);
        QTest::newRow("moov claiming 2 GiB") << longMoov;
        QByteArray shortAtom = mp4WithMvhd(0, 1000, 5000);
        putBigEndian32(shortAtom, shortAtom.indexOf("mvhd") - 4, 3);
        QTest::newRow("mvhd claiming less than its header") << shortAtom;
        QByteArray wideAtom = mp4WithMvhd(0, 1000, 5000);
        putBigEndian32(wideAtom, wideAtom.indexOf("moov") - 4, 1);
        QTest::newRow("moov with a 64-bit size cut short") << wideAtom;
        QTest::newRow("no moov") << atom("ftyp", "M4A \0\0\0\0") + atom("mdat", QByteArray(100, '\0'));
        QTest::newRow("APE at rate 0") << apeWith(44100, 20, 0);
        QTest::newRow("APE of 2^32 - 1 frames") << apeWith(44100, 12, 0xffffffffu);
        QTest::newRow("APE last frame longer than a frame") << apeWith(44100, 8, 0xffffffffu);
        QTest::newRow("APE header cut short") << bytesOf(standin::silentApe(44100)).left(60);
    }

    void hostileHeaders()
    {
        QFETCH(QByteArray, track);
        QCOMPARE(secondsOf(track), service::kUnknownSeconds);
    }

    // A long MPEG stream is not walked: its length comes from a few small reads.
    void longTrackInFewReads()
    {
        const QByteArray mp3 = bytesOf(standin::silentMp3(320, 10'000, "long"));  // 261.2 s, 10 MB
        Reads reads;
        QCOMPARE(secondsOf(mp3, &reads), 261);
        QVERIFY2(reads.bytes < 4096, qPrintable(QString::number(reads.bytes)));
    }

    // Top-level atoms of 8 bytes each, far more than any file has: the walk gives up after
    // its bounded count, in reads of at most a header each.
    void endlessAtomsGiveUp()
    {
        QByteArray track = atom("ftyp", "M4A \0\0\0\0");
        const QByteArray free = atom("free", {});
        for (int i = 0; i < 150'000; ++i)
            track += free;
        track += atom("moov", atom("mvhd", QByteArray(20, '\0')));
        Reads reads;
        QCOMPARE(secondsOf(track, &reads), service::kUnknownSeconds);
        QVERIFY(reads.count <= 100'002);
    }
};

QTEST_GUILESS_MAIN(TestAudioDuration)
#include "test_audio_duration.moc"
