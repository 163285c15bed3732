// SPDX-License-Identifier: MIT
// Tags laid into real containers (the stand-in's silent tracks) as the download core lays
// them, the body streamed in pieces into a track file, and read back with TagLib; the audio
// around them stays the media's, and a body that is not what its format says stays byte for
// byte as it was.

#include "core/track_file.h"
#include "core/track_tags.h"
#include "standin/audio_files.h"
#include "id3_bytes.h"
#include "mutagen_read.h"

#include <apefile.h>
#include <apetag.h>
#include <fileref.h>
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <tag.h>
#include <textidentificationframe.h>

#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray songAudio(const char* mid, const char* format)
{
    return QByteArray::fromStdString(standin::songAudio(mid, format));
}

QString fromTagLib(const TagLib::String& text)
{
    return QString::fromStdString(text.to8Bit(true));
}

TagLib::String toTagLib(const QString& text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The first top-level ISO Media box of that type, header included, and where it starts.
QByteArray topLevelBox(const QByteArray& file, const char* type, qint64* start = nullptr)
{
    for (qint64 at = 0; at + 8 <= file.size();) {
        const quint32 size = qFromBigEndian<quint32>(file.constData() + at);
        if (size < 8)
            break;
        if (file.mid(at + 4, 4) == type) {
            if (start)
                *start = at;
            return file.mid(at, size);
        }
        at += size;
    }
    return "(no " + QByteArray(type) + " box)";
}

// The one chunk offset of the stand-in's tracks: stco's first entry.
qint64 firstChunkOffset(const QByteArray& file)
{
    const qsizetype stco = file.indexOf("stco");
    return stco < 0 ? -1 : qFromBigEndian<quint32>(file.constData() + stco + 12);
}

enum class Kind { Mpeg, Ape, Mp4 };

Kind kindOf(const QString& format)
{
    if (format.endsWith(QLatin1String("MP3")))
        return Kind::Mpeg;
    return format == QLatin1String("APE") ? Kind::Ape : Kind::Mp4;
}

}  // namespace

class TestTags : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    struct Laid {
        service::TagOutcome outcome;
        QString path;  // the committed track
        QByteArray bytes;
    };

    // The body through the tags into a track file, piece by piece as a download brings it,
    // then the last steps and the file named, as the download core does.
    Laid lay(const QString& format, const QByteArray& body, const service::TrackTags& tags, qint64 piece = 4096,
             const QString& name = QStringLiteral("track"))
    {
        Laid laid;
        service::TrackFile file;
        if (!file.open(dir_.path()))
            qFatal("cannot open a track file in %s", qPrintable(dir_.path()));
        service::TaggedBody tagged(file, format, tags);
        for (qint64 at = 0; at < body.size(); at += piece) {
            if (!tagged.write(body.mid(at, piece)))
                qFatal("a write failed");
        }
        laid.outcome = tagged.finish();
        laid.path = dir_.filePath(name);
        if (tagged.size() != body.size() || !file.commit(name))
            qFatal("the track was not saved");
        laid.bytes = contentsOf(laid.path);
        return laid;
    }

    // A track file as a host serves it, to put old tags into with TagLib.
    QString served(const QByteArray& bytes)
    {
        const QString path = dir_.filePath(QStringLiteral("served"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void joinsEverySinger_data()
    {
        QTest::addColumn<QStringList>("artists");
        QTest::addColumn<QString>("joined");
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("one") << QStringList{QStringLiteral("周杰伦")} << QStringLiteral("周杰伦");
        QTest::newRow("two in credit order")
            << QStringList{QStringLiteral("陈奕迅"), QStringLiteral("王菲")} << QStringLiteral("陈奕迅/王菲");
        QTest::newRow("three, one blank")
            << QStringList{QStringLiteral("Wiz Khalifa"), QStringLiteral(" "), QStringLiteral("Charlie Puth")}
            << QStringLiteral("Wiz Khalifa/Charlie Puth");
    }

    void joinsEverySinger()
    {
        QFETCH(QStringList, artists);
        QFETCH(QString, joined);
        QCOMPARE(service::joinedArtists(artists), joined);
    }

    void tagsReadBack_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("mid");
        QTest::addColumn<QStringList>("artists");
        QTest::addColumn<qint64>("piece");  // the bytes each write brings
        QTest::newRow("128MP3, one singer") << QStringLiteral("128MP3") << QStringLiteral("qq001")
                                            << QStringList{QStringLiteral("周杰伦")} << qint64(4096);
        QTest::newRow("320MP3, two singers, a byte at a time")
            << QStringLiteral("320MP3") << QStringLiteral("qq006")
            << QStringList{QStringLiteral("陈奕迅"), QStringLiteral("王菲")} << qint64(1);
        QTest::newRow("24AAC, one singer") << QStringLiteral("24AAC") << QStringLiteral("kw001")
                                           << QStringList{QStringLiteral("邓丽君")} << qint64(4096);
        QTest::newRow("24AAC, a byte at a time")
            << QStringLiteral("24AAC") << QStringLiteral("kw001") << QStringList{QStringLiteral("邓丽君")} << qint64(1);
        QTest::newRow("MV, two singers, in 7-byte pieces")
            << QStringLiteral("MV") << QStringLiteral("wy006")
            << QStringList{QStringLiteral("周杰伦"), QStringLiteral("林迈可")} << qint64(7);
        QTest::newRow("APE, one singer") << QStringLiteral("APE") << QStringLiteral("kg003")
                                         << QStringList{QStringLiteral("Beyond")} << qint64(4096);
        QTest::newRow("APE, two singers, whole")
            << QStringLiteral("APE") << QStringLiteral("qq001")
            << QStringList{QStringLiteral("玲花"), QStringLiteral("曾毅")} << qint64(1 << 30);
    }

    void tagsReadBack()
    {
        QFETCH(QString, format);
        QFETCH(QString, mid);
        QFETCH(QStringList, artists);
        QFETCH(qint64, piece);
        const QString title = QStringLiteral("晴天 (Live)");
        const QString album = QStringLiteral("魔天伦 世界巡回演唱会");
        const QByteArray media = QByteArray::fromStdString(standin::songAudio(mid.toStdString(), format.toStdString()));

        const Laid laid = lay(format, media, {title, artists, album}, piece);
        QVERIFY2(laid.outcome.result == service::TagOutcome::Result::Tagged, qPrintable(laid.outcome.reason));
        QCOMPARE(laid.outcome.reason, QString());

        const QByteArray name = QFile::encodeName(laid.path);
        {
            TagLib::FileRef ref(name.constData());
            QVERIFY(!ref.isNull() && ref.audioProperties());
            QCOMPARE(fromTagLib(ref.tag()->title()), title);
            QCOMPARE(fromTagLib(ref.tag()->artist()), artists.join(QLatin1Char('/')));
            QCOMPARE(fromTagLib(ref.tag()->album()), album);
            QCOMPARE(ref.audioProperties()->sampleRate(), 44100);
            QVERIFY(ref.audioProperties()->lengthInMilliseconds() >= 1000);
        }
        {
            // The same texts through a reader that owes nothing to TagLib.
            const MutagenRead read = mutagenRead(laid.path);
            QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
            QCOMPARE(read.title, title);
            QCOMPARE(read.artist, artists.join(QLatin1Char('/')));
            QCOMPARE(read.album, album);
            QVERIFY2(read.seconds > 0, qPrintable(QString::number(read.seconds)));
        }

        const QByteArray& tagged = laid.bytes;
        switch (kindOf(format)) {
        case Kind::Mpeg: {
            TagLib::MPEG::File file(name.constData());
            QVERIFY(file.hasID3v2Tag() && !file.hasID3v1Tag() && !file.hasAPETag());
            QCOMPARE(int(file.ID3v2Tag()->header()->majorVersion()), 3);
            const TagLib::ID3v2::FrameList frames = file.ID3v2Tag()->frameList();
            QCOMPARE(int(frames.size()), 3);
            for (const char* id : {"TIT2", "TPE1", "TALB"}) {
                const TagLib::ID3v2::FrameList found = file.ID3v2Tag()->frameListMap()[id];
                QCOMPARE(int(found.size()), 1);
                const auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(found.front());
                QVERIFY(frame);
                QCOMPARE(frame->textEncoding(), TagLib::String::UTF16);
                // On disk: the encoding byte 1 (UTF-16 with a byte order mark) after the 10-byte header.
                QCOMPARE(int(tagged.at(tagged.indexOf(id) + 10)), 1);
            }
            QVERIFY(tagged.startsWith(QByteArray("ID3\x03\x00", 5)));
            QCOMPARE(afterId3v2(tagged), media);
            break;
        }
        case Kind::Ape: {
            TagLib::APE::File file(name.constData());
            QVERIFY(file.hasAPETag() && !file.hasID3v1Tag());
            QCOMPARE(int(file.APETag()->itemListMap().size()), 3);
            QCOMPARE(tagged.left(media.size()), media);
            const QByteArray tag = tagged.mid(media.size());
            QVERIFY(tag.startsWith("APETAGEX"));
            QVERIFY(tag.right(32).startsWith("APETAGEX"));
            QCOMPARE(tag.mid(8, 4), QByteArray("\xd0\x07\0\0", 4));  // APEv2 (version 2000)
            break;
        }
        case Kind::Mp4: {
            TagLib::MP4::File file(name.constData());
            QVERIFY(file.isValid());
            QStringList keys;
            for (const auto& item : file.tag()->itemMap())
                keys.append(fromTagLib(item.first));
            keys.sort();
            QCOMPARE(keys, QStringList({QStringLiteral("©ART"), QStringLiteral("©alb"), QStringLiteral("©nam")}));
            QCOMPARE(topLevelBox(tagged, "ftyp"), topLevelBox(media, "ftyp"));
            qint64 mdat = -1;
            QCOMPARE(topLevelBox(tagged, "mdat", &mdat), topLevelBox(media, "mdat"));
            QCOMPARE(firstChunkOffset(tagged), mdat + 8);
            break;
        }
        }
    }

    void earlierTagsGone_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("earlier");  // TagLib MPEG::File or APE::File tag types, or 0 for MP4 items
        QTest::addColumn<bool>("twice");   // the earlier ID3v2 tag stacked twice
        QTest::newRow("MP3 with ID3v2.4 and ID3v1")
            << QStringLiteral("128MP3") << int(TagLib::MPEG::File::ID3v2 | TagLib::MPEG::File::ID3v1) << false;
        QTest::newRow("MP3 with two stacked ID3v2 tags")
            << QStringLiteral("320MP3") << int(TagLib::MPEG::File::ID3v2) << true;
        QTest::newRow("MP3 with an APE tag and ID3v1")
            << QStringLiteral("128MP3") << int(TagLib::MPEG::File::APE | TagLib::MPEG::File::ID3v1) << false;
        QTest::newRow("APE with APEv2 and ID3v1") << QStringLiteral("APE") << int(TagLib::APE::File::AllTags) << false;
        QTest::newRow("M4A with other items") << QStringLiteral("24AAC") << 0 << false;
    }

    void earlierTagsGone()
    {
        QFETCH(QString, format);
        QFETCH(int, earlier);
        QFETCH(bool, twice);
        const QByteArray media = songAudio("xm001", format.toUtf8().constData());
        const QString path = served(media);
        const QByteArray name = QFile::encodeName(path);
        const TagLib::String oldTitle = toTagLib(QStringLiteral("旧标题 from the host"));
        switch (kindOf(format)) {
        case Kind::Mpeg: {
            TagLib::MPEG::File file(name.constData());
            file.tag()->setTitle(oldTitle);
            file.tag()->setComment("host comment");
            file.tag()->setYear(1999);
            QVERIFY(file.save(earlier, TagLib::File::StripOthers, TagLib::ID3v2::v4));
            break;
        }
        case Kind::Ape: {
            TagLib::APE::File file(name.constData());
            file.APETag(true)->setTitle(oldTitle);
            file.APETag()->setComment("host comment");
            file.ID3v1Tag(true)->setTitle("old title");
            QVERIFY(file.save());
            QVERIFY(file.hasAPETag() && file.hasID3v1Tag());
            break;
        }
        case Kind::Mp4: {
            TagLib::MP4::File file(name.constData());
            file.tag()->setTitle(oldTitle);
            file.tag()->setComment("host comment");
            file.tag()->setItem("\251day", TagLib::MP4::Item(TagLib::StringList("1999")));
            QVERIFY(file.save());
            break;
        }
        }
        QByteArray host = contentsOf(path);
        if (twice)
            host = host.left(host.size() - afterId3v2(host).size()) + host;
        QVERIFY(host != media);

        const QString title = QStringLiteral("星晴");
        const Laid laid = lay(format, host, {title, {QStringLiteral("周杰伦")}, QStringLiteral("Jay")}, 1000);
        QVERIFY2(laid.outcome.result == service::TagOutcome::Result::Tagged, qPrintable(laid.outcome.reason));

        const QByteArray& tagged = laid.bytes;
        const QByteArray laidName = QFile::encodeName(laid.path);
        switch (kindOf(format)) {
        case Kind::Mpeg: {
            TagLib::MPEG::File file(laidName.constData());
            QVERIFY(!file.hasID3v1Tag() && !file.hasAPETag());
            QCOMPARE(int(file.ID3v2Tag()->frameList().size()), 3);
            QCOMPARE(fromTagLib(file.ID3v2Tag()->title()), title);
            QCOMPARE(afterId3v2(tagged), media);
            break;
        }
        case Kind::Ape: {
            TagLib::APE::File file(laidName.constData());
            QVERIFY(!file.hasID3v1Tag());
            QCOMPARE(int(file.APETag()->itemListMap().size()), 3);
            QCOMPARE(fromTagLib(file.APETag()->title()), title);
            QCOMPARE(tagged.left(media.size()), media);
            break;
        }
        case Kind::Mp4: {
            TagLib::MP4::File file(laidName.constData());
            QCOMPARE(int(file.tag()->itemMap().size()), 3);
            QCOMPARE(fromTagLib(file.tag()->title()), title);
            QCOMPARE(topLevelBox(tagged, "mdat"), topLevelBox(media, "mdat"));
            break;
        }
        }
    }

    void untaggedBodiesStayAsTheyWere_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QByteArray noise(20000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        const QByteArray mp3 = songAudio("qq001", "128MP3");
        const QByteArray mp4 = songAudio("qq001", "24AAC");
        const QByteArray ape = songAudio("qq001", "APE");
        QByteArray frameThenNoise = mp3.left(4) + noise;

        QTest::newRow("random bytes as 128MP3") << QStringLiteral("128MP3") << noise
                                                << QStringLiteral("the 128MP3 body is not MPEG audio: it starts "
                                                                  "with 0d 97 26 b0");
        QTest::newRow("an HTML page as 320MP3")
            << QStringLiteral("320MP3") << QByteArray("<html><body>404</body></html>")
            << QStringLiteral("the 320MP3 body is not MPEG audio: it starts with 3c 68 74 6d");
        QTest::newRow("one frame header, then noise, as 128MP3")
            << QStringLiteral("128MP3") << frameThenNoise
            << QStringLiteral("the 128MP3 body is not MPEG audio: its first frame is not followed by another");
        QTest::newRow("one frame, cut short, as 128MP3")
            << QStringLiteral("128MP3") << mp3.left(300)
            << QStringLiteral("the 128MP3 body is not MPEG audio: it ends within its first frame");
        QTest::newRow("an ID3v2 tag, then noise, as 128MP3")
            << QStringLiteral("128MP3") << QByteArray("ID3\x03\0\0\0\0\0\x04", 10) + "abcd" + noise
            << QStringLiteral("the 128MP3 body is not MPEG audio: after its ID3v2 tags it goes on with 0d 97 26 b0");
        QTest::newRow("an MP4 as 128MP3")
            << QStringLiteral("128MP3") << mp4 << QStringLiteral("the 128MP3 body is an MP4 container, not MPEG audio");
        QTest::newRow("MPEG audio as APE") << QStringLiteral("APE") << mp3
                                           << QStringLiteral("the APE body is MPEG audio, not a Monkey's Audio stream");
        QTest::newRow("Monkey's Audio as MV")
            << QStringLiteral("MV") << ape
            << QStringLiteral("the MV body is a Monkey's Audio stream, not an MP4 container");
        QTest::newRow("empty as 24AAC") << QStringLiteral("24AAC") << QByteArray()
                                        << QStringLiteral("the 24AAC body is empty");
        QTest::newRow("an MP4 without its moov as 24AAC")
            << QStringLiteral("24AAC") << topLevelBox(mp4, "ftyp") + topLevelBox(mp4, "mdat")
            << QStringLiteral("the 24AAC body has no moov atom");
        QTest::newRow("a cut Monkey's Audio header as APE")
            << QStringLiteral("APE") << ape.left(40)
            << QStringLiteral("the APE body is not a readable Monkey's Audio stream (version 3990)");
        QTest::newRow("an MP3 as FLAC") << QStringLiteral("FLAC") << mp3
                                        << QStringLiteral("the format FLAC carries no tags");
    }

    // Random bytes under an .MP3 name and the rest: not one byte changes, and the reason says why.
    void untaggedBodiesStayAsTheyWere()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        const Laid laid =
            lay(format, body, {QStringLiteral("晴天"), {QStringLiteral("周杰伦")}, QStringLiteral("叶惠美")}, 4096,
                QStringLiteral("晴天__周杰伦.MP3"));
        QCOMPARE(int(laid.outcome.result), int(service::TagOutcome::Result::Untagged));
        QCOMPARE(laid.outcome.reason, reason);
        QCOMPARE(laid.bytes, body);
    }

    // The shortest MPEG audio: one whole frame and nothing after it.
    void tagsASingleFrame()
    {
        const QByteArray media = QByteArray::fromStdString(standin::silentMp3(320, 1, "one"));
        const Laid laid = lay(QStringLiteral("320MP3"), media, {QStringLiteral("短"), {}, {}});
        QVERIFY2(laid.outcome.result == service::TagOutcome::Result::Tagged, qPrintable(laid.outcome.reason));
        QCOMPARE(afterId3v2(laid.bytes), media);
    }

    void nothingToWriteLeavesTheFile()
    {
        const QByteArray media = songAudio("qq001", "128MP3");
        const Laid laid = lay(QStringLiteral("128MP3"), media, {});
        QCOMPARE(int(laid.outcome.result), int(service::TagOutcome::Result::Untagged));
        QCOMPARE(laid.outcome.reason, QStringLiteral("there is no title, singer or album to write"));
        QCOMPARE(laid.bytes, media);
    }
};

QTEST_GUILESS_MAIN(TestTags)
#include "test_tags.moc"
