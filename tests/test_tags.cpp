// SPDX-License-Identifier: MIT
// Tags written into real containers (the stand-in's silent tracks) and read back with TagLib;
// the audio around them stays the media's, and a body that is not what its format says stays
// byte for byte as it was.

#include "service/track_tags.h"
#include "standin/audio_files.h"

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

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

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

// The bytes after the ID3v2 tag the file starts with: its 10 header bytes and the size they give.
QByteArray afterId3v2(const QByteArray& file)
{
    if (!file.startsWith("ID3") || file.size() < 10)
        return "(no ID3v2 tag)";
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (uchar(file[i]) & 0x7f);
    return file.mid(10 + size);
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

    // A track file under a temporary name, as the download leaves it before renaming.
    QString track(const QByteArray& bytes, const QString& name = QStringLiteral(".track.part"))
    {
        const QString path = dir_.filePath(name);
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
        QTest::newRow("128MP3, one singer")
            << QStringLiteral("128MP3") << QStringLiteral("qq001") << QStringList{QStringLiteral("周杰伦")};
        QTest::newRow("320MP3, two singers") << QStringLiteral("320MP3") << QStringLiteral("qq006")
                                             << QStringList{QStringLiteral("陈奕迅"), QStringLiteral("王菲")};
        QTest::newRow("24AAC, one singer")
            << QStringLiteral("24AAC") << QStringLiteral("kw001") << QStringList{QStringLiteral("邓丽君")};
        QTest::newRow("MV, two singers") << QStringLiteral("MV") << QStringLiteral("wy006")
                                         << QStringList{QStringLiteral("周杰伦"), QStringLiteral("林迈可")};
        QTest::newRow("APE, one singer") << QStringLiteral("APE") << QStringLiteral("kg003")
                                         << QStringList{QStringLiteral("Beyond")};
        QTest::newRow("APE, two singers") << QStringLiteral("APE") << QStringLiteral("qq001")
                                          << QStringList{QStringLiteral("玲花"), QStringLiteral("曾毅")};
    }

    void tagsReadBack()
    {
        QFETCH(QString, format);
        QFETCH(QString, mid);
        QFETCH(QStringList, artists);
        const QString title = QStringLiteral("晴天 (Live)");
        const QString album = QStringLiteral("魔天伦 世界巡回演唱会");
        const QByteArray media = QByteArray::fromStdString(standin::songAudio(mid.toStdString(), format.toStdString()));
        const QString path = track(media);

        const service::TagOutcome outcome = service::writeTrackTags(path, format, {title, artists, album});
        QVERIFY2(outcome.tagged, qPrintable(outcome.reason));
        QCOMPARE(outcome.reason, QString());

        const QByteArray name = QFile::encodeName(path);
        {
            TagLib::FileRef ref(name.constData());
            QVERIFY(!ref.isNull() && ref.audioProperties());
            QCOMPARE(fromTagLib(ref.tag()->title()), title);
            QCOMPARE(fromTagLib(ref.tag()->artist()), artists.join(QLatin1Char('/')));
            QCOMPARE(fromTagLib(ref.tag()->album()), album);
            QCOMPARE(ref.audioProperties()->sampleRate(), 44100);
            QVERIFY(ref.audioProperties()->lengthInMilliseconds() >= 1000);
        }

        const QByteArray tagged = contentsOf(path);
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
        const QString path = track(media);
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
        if (twice) {
            const QByteArray once = contentsOf(path);
            track(once.left(once.size() - afterId3v2(once).size()) + once);
        }
        QVERIFY(contentsOf(path) != media);

        const QString title = QStringLiteral("星晴");
        const service::TagOutcome outcome =
            service::writeTrackTags(path, format, {title, {QStringLiteral("周杰伦")}, QStringLiteral("Jay")});
        QVERIFY2(outcome.tagged, qPrintable(outcome.reason));

        const QByteArray tagged = contentsOf(path);
        switch (kindOf(format)) {
        case Kind::Mpeg: {
            TagLib::MPEG::File file(name.constData());
            QVERIFY(!file.hasID3v1Tag() && !file.hasAPETag());
            QCOMPARE(int(file.ID3v2Tag()->frameList().size()), 3);
            QCOMPARE(fromTagLib(file.ID3v2Tag()->title()), title);
            QCOMPARE(afterId3v2(tagged), media);
            break;
        }
        case Kind::Ape: {
            TagLib::APE::File file(name.constData());
            QVERIFY(!file.hasID3v1Tag());
            QCOMPARE(int(file.APETag()->itemListMap().size()), 3);
            QCOMPARE(fromTagLib(file.APETag()->title()), title);
            QCOMPARE(tagged.left(media.size()), media);
            break;
        }
        case Kind::Mp4: {
            TagLib::MP4::File file(name.constData());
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
            << QStringLiteral("the 128MP3 body is not MPEG audio: it starts with ff fb 90 44");
        QTest::newRow("one frame, cut short, as 128MP3")
            << QStringLiteral("128MP3") << mp3.left(300)
            << QStringLiteral("the 128MP3 body is not MPEG audio: it starts with ff fb 90 44");
        QTest::newRow("an ID3v2 tag, then noise, as 128MP3")
            << QStringLiteral("128MP3") << QByteArray("ID3\x03\0\0\0\0\0\x04", 10) + "abcd" + noise
            << QStringLiteral("the 128MP3 body is not MPEG audio: it starts with 49 44 33 03");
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
            << QStringLiteral("TagLib cannot read the MP4 container");
        QTest::newRow("a cut Monkey's Audio header as APE")
            << QStringLiteral("APE") << ape.left(40) << QStringLiteral("TagLib cannot read the Monkey's Audio stream");
        QTest::newRow("an MP3 as FLAC") << QStringLiteral("FLAC") << mp3
                                        << QStringLiteral("the format FLAC carries no tags");
    }

    // Random bytes under an .MP3 name and the rest: not one byte changes, and the reason says why.
    void untaggedBodiesStayAsTheyWere()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        const QString path = track(body, QStringLiteral("晴天__周杰伦.MP3"));
        const service::TagOutcome outcome = service::writeTrackTags(
            path, format, {QStringLiteral("晴天"), {QStringLiteral("周杰伦")}, QStringLiteral("叶惠美")});
        QVERIFY(!outcome.tagged);
        QCOMPARE(outcome.reason, reason);
        QCOMPARE(contentsOf(path), body);
    }

    // The shortest MPEG audio: one whole frame and nothing after it.
    void tagsASingleFrame()
    {
        const QByteArray media = QByteArray::fromStdString(standin::silentMp3(320, 1, "one"));
        const QString path = track(media);
        const service::TagOutcome outcome =
            service::writeTrackTags(path, QStringLiteral("320MP3"), {QStringLiteral("短"), {}, {}});
        QVERIFY2(outcome.tagged, qPrintable(outcome.reason));
        QCOMPARE(afterId3v2(contentsOf(path)), media);
    }

    void aMissingFileIsReported()
    {
        const service::TagOutcome outcome = service::writeTrackTags(
            dir_.filePath(QStringLiteral("gone.part")), QStringLiteral("APE"), {QStringLiteral("t"), {}, {}});
        QVERIFY(!outcome.tagged);
        QCOMPARE(outcome.reason, QStringLiteral("the file cannot be opened"));
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("gone.part"))));
    }

    void nothingToWriteLeavesTheFile()
    {
        const QByteArray media = songAudio("qq001", "128MP3");
        const QString path = track(media);
        const service::TagOutcome outcome = service::writeTrackTags(path, QStringLiteral("128MP3"), {});
        QVERIFY(!outcome.tagged);
        QCOMPARE(outcome.reason, QStringLiteral("there is no title, singer or album to write"));
        QCOMPARE(contentsOf(path), media);
    }

#ifdef __linux__
    // The download writes a file with no name until it is complete; its descriptor's path in
    // /proc names it for tagging.
    void tagsAFileWithoutAName()
    {
        const int fd = ::open(QFile::encodeName(dir_.path()).constData(), O_TMPFILE | O_RDWR, 0644);
        if (fd < 0)
            QSKIP("this file system makes no unnamed files");
        const QByteArray media = songAudio("qq001", "320MP3");
        QCOMPARE(::write(fd, media.constData(), size_t(media.size())), ssize_t(media.size()));
        const service::TagOutcome outcome =
            service::writeTrackTags(QStringLiteral("/proc/self/fd/%1").arg(fd), QStringLiteral("320MP3"),
                                    {QStringLiteral("晴天"), {QStringLiteral("周杰伦")}, QStringLiteral("叶惠美")});
        QVERIFY2(outcome.tagged, qPrintable(outcome.reason));
        const off_t size = ::lseek(fd, 0, SEEK_END);
        QByteArray tagged(size, '\0');
        QCOMPARE(::pread(fd, tagged.data(), size_t(size), 0), ssize_t(size));
        ::close(fd);
        QVERIFY(tagged.startsWith("ID3\x03"));
        QCOMPARE(afterId3v2(tagged), media);
    }
#endif
};

QTEST_GUILESS_MAIN(TestTags)
#include "test_tags.moc"
