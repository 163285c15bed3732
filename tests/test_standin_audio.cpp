// SPDX-License-Identifier: MIT
// The stand-in's silent tracks: what `file` and TagLib make of them, and that their frames,
// boxes and header fields agree with each other and with the file's length.

#include "standin/audio_files.h"

#include <audioproperties.h>
#include <fileref.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Every format of these songs: each library's first song carries all five.
const QStringList kSongs{QStringLiteral("qq001"), QStringLiteral("kw001"), QStringLiteral("xm001"),
                         QStringLiteral("kg001"), QStringLiteral("bd001"), QStringLiteral("wy001")};

// Converts both ways by length, not up to a terminator, so the zero bytes that silent audio is
// full of survive.
QByteArray songAudio(const QString& mid, const QString& format)
{
    return QByteArray::fromStdString(standin::songAudio(mid.toStdString(), format.toStdString()));
}

// Reads the four bytes from at, which the caller must keep inside the array, since nothing here
// checks the range. MP4 box sizes and fields are stored in this order.
quint32 bigEndianAt(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// The same for the APE fields, which are stored low byte first.
quint32 littleEndianAt(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The full box (header included) after the first occurrence of type, as a reader that knows
// where it stands would find it.
QByteArray boxAt(const QByteArray& file, const char* type)
{
    // A box starts with its four-byte size and the type comes after it, hence the step back. A
    // missing type gives -1 - 4 = -5 and so an empty array.
    const qsizetype at = file.indexOf(type) - 4;
    return at < 0 ? QByteArray() : file.mid(at, bigEndianAt(file, at));
}

// CRC-32 (zip, PNG) bit by bit: a second, plain computation of what the generator tabulates.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        // Without the uchar cast a byte such as 0xff could be sign-extended and flip the upper 24
        // bits as well.
        crc ^= uchar(byte);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace

// Most checks parse the generated bytes in memory; only those that hand a track to file(1) or
// TagLib write it into the temporary folder, which goes away with the test object.
class TestStandinAudio : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The file is closed when this returns, so an outside reader sees every byte. A failure ends
    // the run through qFatal because QVERIFY's bare return does not fit a function that returns a
    // value.
    QString written(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void fixedBySongAndFormat()
    {
        QCOMPARE(songAudio(QStringLiteral("qq001"), QStringLiteral("APE")),
                 songAudio(QStringLiteral("qq001"), QStringLiteral("APE")));
        for (const char* format : {"24AAC", "128MP3", "320MP3", "APE", "MV"}) {
            QVERIFY(!songAudio(QStringLiteral("qq001"), format).isEmpty());
            QVERIFY(songAudio(QStringLiteral("qq001"), format) != songAudio(QStringLiteral("kw001"), format));
        }
        // A format the generator does not make gives empty bytes rather than an error.
        QVERIFY(songAudio(QStringLiteral("qq001"), QStringLiteral("FLAC")).isEmpty());
    }

    void fileNamesTheType_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("type");
        QTest::newRow("128MP3") << QStringLiteral("128MP3")
                                << QStringLiteral("MPEG ADTS, layer III, v1, 128 kbps, 44.1 kHz, JntStereo");
        QTest::newRow("320MP3") << QStringLiteral("320MP3")
                                << QStringLiteral("MPEG ADTS, layer III, v1, 320 kbps, 44.1 kHz, JntStereo");
        QTest::newRow("24AAC") << QStringLiteral("24AAC")
                               << QStringLiteral("ISO Media, Apple iTunes ALAC/AAC-LC (.M4A) Audio");
        QTest::newRow("MV") << QStringLiteral("MV") << QStringLiteral("ISO Media, MP4 v2 [ISO 14496-14]");
        QTest::newRow("APE") << QStringLiteral("APE")
                             << QStringLiteral("Monkey's Audio compressed format version 3990 with normal "
                                               "compression, stereo, sample rate 44100");
    }

    void fileNamesTheType()
    {
        QFETCH(QString, format);
        QFETCH(QString, type);
        const QString program = QStandardPaths::findExecutable(QStringLiteral("file"));
        if (program.isEmpty())
            QSKIP("no file(1) here (scripts/setup.sh installs it)");
        for (const QString& mid : kSongs) {
            QProcess file;
            // -b leaves the file name out of the output, so the whole answer can be compared. The
            // name has no extension: the type must come from the content.
            file.start(program, {QStringLiteral("-b"), written(songAudio(mid, format), mid + format)});
            QVERIFY(file.waitForFinished(30'000));
            QCOMPARE(QString::fromUtf8(file.readAllStandardOutput()).trimmed(), type);
        }
    }

    void tagLibReadsTheAudio_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("kbps");  // 0: not checked
        QTest::newRow("128MP3") << QStringLiteral("128MP3") << 2 << 128;
        QTest::newRow("320MP3") << QStringLiteral("320MP3") << 2 << 320;
        QTest::newRow("24AAC") << QStringLiteral("24AAC") << 1 << 0;
        QTest::newRow("MV") << QStringLiteral("MV") << 1 << 0;
        QTest::newRow("APE") << QStringLiteral("APE") << 2 << 0;
    }

    void tagLibReadsTheAudio()
    {
        QFETCH(QString, format);
        QFETCH(int, channels);
        QFETCH(int, kbps);
        for (const QString& mid : kSongs) {
            const QByteArray name = QFile::encodeName(written(songAudio(mid, format), mid + format));
            const TagLib::FileRef ref(name.constData());
            QVERIFY2(!ref.isNull() && ref.audioProperties(), qPrintable(mid));
            const TagLib::AudioProperties& audio = *ref.audioProperties();
            QCOMPARE(audio.sampleRate(), 44100);
            QCOMPARE(audio.channels(), channels);
            // The length is only held to a range of one to two seconds, as frames of a fixed size
            // rarely end on a whole second.
            QVERIFY2(audio.lengthInMilliseconds() >= 1000 && audio.lengthInMilliseconds() <= 2000,
                     qPrintable(QString::number(audio.lengthInMilliseconds())));
            if (kbps)
                QCOMPARE(audio.bitrate(), kbps);
        }
    }

    // Frame after frame to the last byte, each as long as its header says, and together as long
    // as the nominal bitrate makes them.
    void mp3FramesFillTheFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("kbps");
        QTest::newRow("128MP3") << QStringLiteral("128MP3") << 128;
        QTest::newRow("320MP3") << QStringLiteral("320MP3") << 320;
    }

    void mp3FramesFillTheFile()
    {
        QFETCH(QString, format);
        QFETCH(int, kbps);
        // The bitrate's index in the MPEG-1 Layer III table: 9 stands for 128 kbps, 14 for 320.
        const char index = kbps == 128 ? 9 : 14;
        for (const QString& mid : kSongs) {
            const QByteArray mp3 = songAudio(mid, format);
            qsizetype at = 0;
            int frames = 0;
            while (at < mp3.size()) {
                QCOMPARE(mp3.mid(at, 2), QByteArray("\xff\xfb"));
                // The mask drops the padding bit, which differs from frame to frame. What remains
                // is 0x90 or 0xe0; the zero low bits also fix the sample rate at 44.1 kHz.
                QCOMPARE(uchar(mp3[at + 2]) & 0xfd, index << 4);
                QCOMPARE(mp3[at + 3], '\x44');
                QCOMPARE(mp3.mid(at + 4, 32), QByteArray(32, '\0'));  // no main data: silence
                // Integer division gives 417 bytes at 128 kbps (417.96 exactly) and 1044 at 320
                // (1044.90); a padded frame has one more. A wrong length would make the next sync
                // check miss.
                at += 144 * kbps * 1000 / 44100 + ((mp3[at + 2] & 0x02) ? 1 : 0);
                ++frames;
            }
            QCOMPARE(at, mp3.size());
            // Padding must make up for the dropped fractions: two unpadded 128 kbps frames would
            // already be 1.92 bytes short.
            QVERIFY(std::abs(mp3.size() - 144.0 * kbps * 1000 / 44100 * frames) < 1);
            QVERIFY(mp3.contains("song-downloader stand-in " + mid.toUtf8() + " " + format.toUtf8()));
        }
    }

    void mp4BoxesAgree_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("24AAC") << QStringLiteral("24AAC");
        QTest::newRow("MV") << QStringLiteral("MV");
    }

    void mp4BoxesAgree()
    {
        QFETCH(QString, format);
        for (const QString& mid : kSongs) {
            const QByteArray mp4 = songAudio(mid, format);
            QStringList topLevel;
            qsizetype at = 0;
            // A box header takes eight bytes. A shorter rest ends the walk and then fails the
            // comparison with the file size.
            while (at + 8 <= mp4.size()) {
                topLevel.append(QString::fromLatin1(mp4.mid(at + 4, 4)));
                at += bigEndianAt(mp4, at);
            }
            QCOMPARE(at, mp4.size());
            QCOMPARE(topLevel, QStringList({"ftyp", "moov", "free", "mdat"}));
            const qsizetype media = mp4.indexOf("mdat") + 4;
            const QByteArray stsz = boxAt(mp4, "stsz");
            // In a full box the size, type and version with flags fill 12 bytes; stsz then has the
            // common sample size at 12 and the sample count at 16.
            const quint32 frames = bigEndianAt(stsz, 16);
            QCOMPARE(bigEndianAt(stsz, 12), 4u);  // every frame 4 bytes
            QCOMPARE(quint32(mp4.size() - media), 4 * frames);
            // The chunk offset counts from the start of the file, so it must change whenever a box
            // before mdat changes size.
            QCOMPARE(bigEndianAt(boxAt(mp4, "stco"), 16), quint32(media));
            // One entry covers all frames, each lasting 0x400 = 1024 samples; 44 frames would make
            // a duration of 45056 in mdhd.
            QCOMPARE(boxAt(mp4, "stts").mid(12),
                     QByteArray::fromHex("00000001") + boxAt(mp4, "stsz").mid(16, 4) + QByteArray::fromHex("00000400"));
            QCOMPARE(bigEndianAt(boxAt(mp4, "mdhd"), 24), frames * 1024);  // duration in samples
            QCOMPARE(mp4.mid(media, 4), QByteArray::fromHex("01402007"));
        }
    }

    // The descriptor's sizes, the one seek table entry, the frame's CRC and the file's MD5.
    void apeFieldsAgree()
    {
        for (const QString& mid : kSongs) {
            const QByteArray ape = songAudio(mid, QStringLiteral("APE"));
            QVERIFY(ape.startsWith("MAC "));
            QCOMPARE(littleEndianAt(ape, 8), 52u);   // descriptor
            QCOMPARE(littleEndianAt(ape, 12), 24u);  // header
            QCOMPARE(littleEndianAt(ape, 16), 4u);   // seek table
            // The parts before the frame data take 52 + 24 + 4 = 80 bytes, which is also the
            // offset the seek table must hold.
            QCOMPARE(littleEndianAt(ape, 24), quint32(ape.size() - 80));
            const QByteArray header = ape.mid(52, 24);
            const QByteArray seekTable = ape.mid(76, 4);
            const QByteArray frame = ape.mid(80);
            QCOMPARE(littleEndianAt(seekTable, 0), 80u);
            QCOMPARE(littleEndianAt(header, 12), 1u);  // frames
            // The block count of the last frame, which is the whole track here because there is
            // just one frame.
            const quint32 blocks = littleEndianAt(header, 8);
            QVERIFY(blocks >= 44100 && blocks <= 88200);
            // The CRC covers the decoded sound, four zero bytes per block of 16-bit stereo. The
            // shift binds before the or: the CRC loses its lowest bit, and the freed top bit
            // announces the flags word that follows.
            QCOMPARE(littleEndianAt(frame, 0), 0x80000000u | crc32(QByteArray(blocks * 4, '\0')) >> 1);
            QCOMPARE(littleEndianAt(frame, 4), 3u);  // left and right silent
            // The hash takes the frame first, then header and seek table, not the file's order.
            // The descriptor stays out, as the hash itself is stored in it at 36.
            QCOMPARE(ape.mid(36, 16), QCryptographicHash::hash(frame + header + seekTable, QCryptographicHash::Md5));
        }
    }
};

// No display is needed: the tests use files and processes, not widgets.
QTEST_GUILESS_MAIN(TestStandinAudio)
#include "test_standin_audio.moc"
