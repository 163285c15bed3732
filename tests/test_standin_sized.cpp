// SPDX-License-Identifier: MIT
// The stand-in's sized containers (sized-mp3:, sized-m4a:, sized-m4a-end:, sized-ape:): any
// range computed alone equals that slice of the whole body; the service lists them in their
// formats; served, ranged or not, they are files that TagLib, mutagen and file(1) read as
// their container; and a 5 GiB body is served to its last byte with no memory to show for it.

#include "standin/sized_media.h"
#include "standin_process.h"

#include <audioproperties.h>
#include <fileref.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QtEndian>

#include <optional>
#include <tuple>

namespace {

constexpr quint64 kFiveGiB = 5ull << 30;

struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray contentLength;
    QByteArray contentRange;
};

standin::SizedContainer containerNamed(const QString& name)
{
    return *standin::sizedContainerNamed(name.toStdString());
}

std::optional<standin::SizedMedia> made(const QString& container, const QString& format, quint64 bytes)
{
    return standin::SizedMedia::make(containerNamed(container), format.toStdString(), bytes);
}

QByteArray slice(const standin::SizedMedia& media, quint64 offset, size_t length)
{
    return QByteArray::fromStdString(media.bytes(offset, length));
}

// VmRSS of a process, in KiB.
qint64 residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The ISO Media boxes at the top of a file whose first bytes are head: type and size each.
QList<QPair<QByteArray, quint64>> topLevelBoxes(const QByteArray& head, quint64 fileSize)
{
    QList<QPair<QByteArray, quint64>> boxes;
    quint64 at = 0;
    while (at + 16 <= quint64(head.size()) && at < fileSize) {
        quint64 size = qFromBigEndian<quint32>(head.constData() + at);
        if (size == 1)
            size = qFromBigEndian<quint64>(head.constData() + at + 8);
        boxes.append({head.mid(qsizetype(at) + 4, 4), size});
        if (size < 8)
            break;
        at += size;
    }
    return boxes;
}

}  // namespace

class TestStandinSized : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    StandinProcess standin_;
    QNetworkAccessManager net_;

    Reply send(QNetworkRequest request, const QByteArray& method, const QByteArray& body = {})
    {
        QNetworkReply* reply = net_.sendCustomRequest(request, method, body);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.contentLength = reply->rawHeader("Content-Length");
        out.contentRange = reply->rawHeader("Content-Range");
        reply->deleteLater();
        return out;
    }

    Reply media(const QString& address, const QByteArray& method = "GET", const QByteArray& range = {})
    {
        QNetworkRequest request{QUrl(address)};
        if (!range.isEmpty())
            request.setRawHeader("Range", "bytes=" + range);
        return send(request, method);
    }

    // The service's answer to one of its calls, made with the headers it insists on.
    QJsonObject service(const QString& query, const QByteArray& form = {})
    {
        QNetworkRequest request{QUrl(QStringLiteral("http://%1/music/api.php?%2").arg(standin_.serviceHost, query))};
        request.setRawHeader("Cookie", "Tip_of_the_day=2; encrypt_data=; SL_GWPT_Show_Hide_tmp=1; SL_wptGlobTipTmp=1");
        request.setRawHeader("User-Agent",
                             "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/70.0.3538.102 Safari/537.36");
        request.setRawHeader("X-Requested-With", "XMLHttpRequest");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        const Reply reply = send(request, form.isEmpty() ? "GET" : "POST", form);
        return QJsonDocument::fromJson(reply.body).object();
    }

    // mutagen knows MPEG audio without a tag by its name only.
    static QString extension(const QString& format)
    {
        if (format.endsWith(QLatin1String("MP3")))
            return QStringLiteral(".mp3");
        return format == QLatin1String("APE") ? QStringLiteral(".ape")
            : format == QLatin1String("MV")   ? QStringLiteral(".mp4")
                                              : QStringLiteral(".m4a");
    }

    QString address(const QString& container, const QString& format, quint64 bytes)
    {
        return QStringLiteral("http://%1/media/sized-%2/%3/%4").arg(standin_.mediaHost, container, format).arg(bytes);
    }

    QString written(const QString& name, const QList<QPair<quint64, QByteArray>>& pieces, quint64 size)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(qint64(size)))
            qFatal("cannot write %s", qPrintable(path));
        for (const auto& [at, bytes] : pieces) {
            if (!file.seek(qint64(at)) || file.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // What mutagen makes of the file: its class name, sample rate and length in seconds.
    static QStringList mutagenReads(const QString& path)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, mutagen\n"
                                     "f = mutagen.File(sys.argv[1])\n"
                                     "print(type(f).__name__, f.info.sample_rate, f.info.length)"),
                      path});
        if (!python.waitForFinished(60'000) || python.exitCode() != 0)
            return {QString::fromUtf8(python.readAllStandardError())};
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    }

    static QString fileSays(const QString& path)
    {
        QProcess file;
        file.start(QStringLiteral("file"), {QStringLiteral("-b"), path});
        file.waitForFinished(30'000);
        return QString::fromUtf8(file.readAllStandardOutput()).trimmed();
    }

    // TagLib's and mutagen's length of the file at path, each within 1% of seconds, and its
    // sample rate and channels.
    static void readersAgree(const QString& path, const QString& mutagenClass, int channels, double seconds)
    {
        const QByteArray name = QFile::encodeName(path);
        const TagLib::FileRef ref(name.constData());
        QVERIFY2(!ref.isNull() && ref.audioProperties(), qPrintable(path));
        QCOMPARE(ref.audioProperties()->sampleRate(), 44100);
        QCOMPARE(ref.audioProperties()->channels(), channels);
        const double tagLibSeconds = ref.audioProperties()->lengthInMilliseconds() / 1000.0;
        QVERIFY2(tagLibSeconds > 0 && std::abs(tagLibSeconds - seconds) <= seconds / 100,
                 qPrintable(QStringLiteral("TagLib: %1 s, expected %2 s").arg(tagLibSeconds).arg(seconds)));

        const QStringList mutagen = mutagenReads(path);
        QCOMPARE(mutagen.size(), 3);
        QCOMPARE(mutagen.at(0), mutagenClass);
        QCOMPARE(mutagen.at(1), QStringLiteral("44100"));
        const double mutagenSeconds = mutagen.at(2).toDouble();
        QVERIFY2(mutagenSeconds > 0 && std::abs(mutagenSeconds - seconds) <= seconds / 100,
                 qPrintable(QStringLiteral("mutagen: %1 s, expected %2 s").arg(mutagenSeconds).arg(seconds)));
    }

    // Every container in each of its formats, with what the readers should say of it.
    static void containerRows()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("type");  // file -b
        QTest::addColumn<QString>("mutagenClass");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("kbps");  // of the audio, for the expected length
        const QString mpeg = QStringLiteral("MPEG ADTS, layer III, v1, %1 kbps, 44.1 kHz, JntStereo");
        const QString m4a = QStringLiteral("ISO Media, Apple iTunes ALAC/AAC-LC (.M4A) Audio");
        const QString mp4 = QStringLiteral("ISO Media, MP4 v2 [ISO 14496-14]");
        const double aacKbps = 512 * 8 * 44100 / 1024 / 1000.0;
        QTest::newRow("mp3 128") << QStringLiteral("mp3") << QStringLiteral("128MP3") << mpeg.arg(128)
                                 << QStringLiteral("MP3") << 2 << 128.0;
        QTest::newRow("mp3 320") << QStringLiteral("mp3") << QStringLiteral("320MP3") << mpeg.arg(320)
                                 << QStringLiteral("MP3") << 2 << 320.0;
        QTest::newRow("m4a") << QStringLiteral("m4a") << QStringLiteral("24AAC") << m4a << QStringLiteral("MP4") << 1
                             << aacKbps;
        QTest::newRow("m4a MV") << QStringLiteral("m4a") << QStringLiteral("MV") << mp4 << QStringLiteral("MP4") << 1
                                << aacKbps;
        QTest::newRow("m4a-end") << QStringLiteral("m4a-end") << QStringLiteral("24AAC") << m4a << QStringLiteral("MP4")
                                 << 1 << aacKbps;
        QTest::newRow("m4a-end MV") << QStringLiteral("m4a-end") << QStringLiteral("MV") << mp4 << QStringLiteral("MP4")
                                    << 1 << aacKbps;
        QTest::newRow("ape") << QStringLiteral("ape") << QStringLiteral("APE")
                             << QStringLiteral("Monkey's Audio compressed format version 3990 with normal "
                                               "compression, stereo, sample rate 44100")
                             << QStringLiteral("MonkeysAudio") << 2 << 737280 * 8 / (294912 / 44100.0) / 1000;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        standin_ = startStandin(QStringLiteral(SONGDL_BIN_DIR));
        QVERIFY2(!standin_.serviceHost.isEmpty(), "standin-service did not start");
        if (QStandardPaths::findExecutable(QStringLiteral("file")).isEmpty()
            || QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import mutagen"}) != 0)
            QFAIL("file(1) and python3-mutagen are needed (bash scripts/setup.sh)");
    }

    void cleanupTestCase() { QVERIFY(stopStandin(standin_)); }

    // The size each container makes of a size asked: exact, or the nearest it allows.
    void sizes_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("format");
        QTest::addColumn<quint64>("asked");
        QTest::addColumn<quint64>("served");
        QTest::newRow("mp3 exact") << QStringLiteral("mp3") << QStringLiteral("128MP3") << quint64(173472)
                                   << quint64(173472);
        QTest::newRow("mp3 large") << QStringLiteral("mp3") << QStringLiteral("128MP3") << kFiveGiB + 1 << kFiveGiB + 1;
        QTest::newRow("mp3 whole frames")
            << QStringLiteral("mp3") << QStringLiteral("128MP3") << quint64(173471) << quint64(173470);
        QTest::newRow("mp3 one frame") << QStringLiteral("mp3") << QStringLiteral("128MP3") << quint64(1)
                                       << quint64(417);
        QTest::newRow("mp3 320 exact") << QStringLiteral("mp3") << QStringLiteral("320MP3") << quint64(1088892)
                                       << quint64(1088892);
        QTest::newRow("mp3 320 whole frames")
            << QStringLiteral("mp3") << QStringLiteral("320MP3") << quint64(300000) << quint64(287 * 1045);
        QTest::newRow("m4a") << QStringLiteral("m4a") << QStringLiteral("24AAC") << quint64(2000) << quint64(2000);
        QTest::newRow("m4a around 4 GiB")
            << QStringLiteral("m4a") << QStringLiteral("24AAC") << (4ull << 30) - 3 << (4ull << 30) - 3;
        QTest::newRow("m4a-end") << QStringLiteral("m4a-end") << QStringLiteral("MV") << kFiveGiB - 1 << kFiveGiB - 1;
        QTest::newRow("ape") << QStringLiteral("ape") << QStringLiteral("APE") << quint64(96) << quint64(96);
        QTest::newRow("ape small") << QStringLiteral("ape") << QStringLiteral("APE") << quint64(5) << quint64(96);
        QTest::newRow("ape large") << QStringLiteral("ape") << QStringLiteral("APE") << kFiveGiB + 7 << kFiveGiB + 7;
    }

    void sizes()
    {
        QFETCH(QString, container);
        QFETCH(QString, format);
        QFETCH(quint64, asked);
        QFETCH(quint64, served);
        QCOMPARE(quint64(made(container, format, asked)->size()), served);
        QVERIFY(!made(container, container == QLatin1String("ape") ? "128MP3" : "APE", asked));
        QVERIFY(!made(container, format, standin::kLargestSizedContainer + 1));
    }

    // Bytes computed for any range are that slice of the body computed whole.
    void rangesAreSlicesOfTheWhole_data() { containerRows(); }

    void rangesAreSlicesOfTheWhole()
    {
        QFETCH(QString, container);
        QFETCH(QString, format);
        for (quint64 asked : {quint64(1500), quint64(300000), quint64(1234567)}) {
            const auto media = made(container, format, asked);
            const QByteArray whole = slice(*media, 0, media->size());
            const quint64 size = media->size();
            QCOMPARE(quint64(whole.size()), size);
            for (quint64 offset :
                 {quint64(0), quint64(1), quint64(417), quint64(4095), quint64(65535), size / 2 + 3, size - 7}) {
                for (size_t length : {size_t(1), size_t(100), size_t(70000)})
                    QCOMPARE(slice(*media, offset, length), whole.mid(qsizetype(offset), qsizetype(length)));
            }
        }
    }

    // Each search lists one song in the formats its container comes in; the address of each is
    // that container's media.
    void searchDetailsAndAddress_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("mp3") << QStringLiteral("mp3") << QStringList{"128MP3", "320MP3"};
        QTest::newRow("m4a") << QStringLiteral("m4a") << QStringList{"24AAC", "MV"};
        QTest::newRow("m4a-end") << QStringLiteral("m4a-end") << QStringList{"24AAC", "MV"};
        QTest::newRow("ape") << QStringLiteral("ape") << QStringList{"APE"};
    }

    void searchDetailsAndAddress()
    {
        QFETCH(QString, container);
        QFETCH(QStringList, formats);
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("w"), QStringLiteral("sized-%1:300000:t7").arg(container));
        const QJsonArray songs =
            service(QStringLiteral("search=qq"), form.toString(QUrl::FullyEncoded).toUtf8() + "&p=1&n=20")
                .value(QLatin1String("song_list"))
                .toArray();
        QCOMPARE(songs.size(), 1);
        const QJsonObject song = songs.first().toObject();
        QCOMPARE(song.value(QLatin1String("songname")).toString(), QStringLiteral("sized t7"));
        QCOMPARE(song.value(QLatin1String("albumname")).toString(), QStringLiteral("大小"));
        QCOMPARE(
            song.value(QLatin1String("singer")).toArray().first().toObject().value(QLatin1String("name")).toString(),
            QStringLiteral("替身"));
        const QString mid = song.value(QLatin1String("songmid")).toString();
        QCOMPARE(mid, QStringLiteral("sized-%1.300000.t7").arg(container));

        const QJsonObject details = service(QStringLiteral("get_song=qq"), "mid=" + mid.toUtf8());
        QCOMPARE(details.value(QLatin1String("url")).toObject().keys(), formats);
        for (const QString& format : formats) {
            const QJsonObject answer = service(QStringLiteral("url=%1&fmt=%2").arg(mid, format));
            QCOMPARE(answer.value(QLatin1String("url")).toString(), address(container, format, 300000));
        }
        QVERIFY(service(QStringLiteral("url=%1&fmt=FLAC").arg(mid)).contains(QLatin1String("error")));
        // Not a container, not a size, no tag: no song.
        for (const QString& query : {QStringLiteral("sized-ogg:300000:t7"), QStringLiteral("sized-mp3:3e5:t7"),
                                     QStringLiteral("sized-mp3:300000:")}) {
            QUrlQuery bad;
            bad.addQueryItem(QStringLiteral("w"), query);
            QVERIFY(service(QStringLiteral("search=qq"), bad.toString(QUrl::FullyEncoded).toUtf8())
                        .value(QLatin1String("song_list"))
                        .toArray()
                        .isEmpty());
        }
    }

    // A small instance fetched whole and in ranges: the bytes the unit computes, read by TagLib,
    // mutagen and file(1) as its container.
    void servedFilesAreTheirContainer_data() { containerRows(); }

    void servedFilesAreTheirContainer()
    {
        QFETCH(QString, container);
        QFETCH(QString, format);
        QFETCH(QString, type);
        QFETCH(QString, mutagenClass);
        QFETCH(int, channels);
        QFETCH(double, kbps);
        const quint64 asked = 300000;
        const auto expected = made(container, format, asked);
        const Reply whole = media(address(container, format, asked));
        QCOMPARE(whole.status, 200);
        QCOMPARE(quint64(whole.body.size()), quint64(expected->size()));
        QCOMPARE(whole.body, slice(*expected, 0, expected->size()));
        for (const auto& [range, from, length] :
             {std::tuple{QByteArray("1000-70999"), 1000, 70000}, std::tuple{QByteArray("123-"), 123, -1},
              std::tuple{QByteArray("-4000"), int(whole.body.size()) - 4000, 4000}}) {
            const Reply part = media(address(container, format, asked), "GET", range);
            QCOMPARE(part.status, 206);
            QCOMPARE(part.body, whole.body.mid(from, length));
        }

        const QString path =
            written(container + format + extension(format), {{0, whole.body}}, quint64(whole.body.size()));
        QCOMPARE(fileSays(path), type);
        readersAgree(path, mutagenClass, channels, whole.body.size() * 8 / kbps / 1000);
    }

    // A 5 GiB body: its size in a HEAD answer, its first and last MiB in ranges, the stand-in's
    // resident memory no larger after them. Those two MiB at their places in a sparse file are
    // what TagLib, mutagen and file(1) read of such a file (its head, or moov at its end).
    void fiveGiBCostNothing_data() { containerRows(); }

    void fiveGiBCostNothing()
    {
        QFETCH(QString, container);
        QFETCH(QString, format);
        QFETCH(QString, type);
        QFETCH(QString, mutagenClass);
        QFETCH(int, channels);
        QFETCH(double, kbps);
        const auto expected = made(container, format, kFiveGiB);
        const quint64 size = expected->size();
        const QString at = address(container, format, kFiveGiB);
        const qint64 pid = standin_.process->processId();
        const qint64 before = residentKib(pid);

        const Reply head = media(at, "HEAD");
        QCOMPARE(head.status, 200);
        QCOMPARE(head.contentLength.toULongLong(), size);
        constexpr quint64 kMiB = 1 << 20;
        const Reply first = media(at, "GET", "0-" + QByteArray::number(kMiB - 1));
        const Reply last = media(at, "GET", QByteArray::number(size - kMiB) + "-");
        QCOMPARE(first.status, 206);
        QCOMPARE(last.status, 206);
        QCOMPARE(last.contentRange,
                 "bytes " + QByteArray::number(size - kMiB) + "-" + QByteArray::number(size - 1) + "/"
                     + QByteArray::number(size));
        QCOMPARE(first.body, slice(*expected, 0, kMiB));
        QCOMPARE(last.body, slice(*expected, size - kMiB, kMiB));
        const qint64 after = residentKib(pid);
#if !defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer freed memory stays in its quarantine: resident size says nothing there.
        QVERIFY2(before > 0 && after - before < 4096,
                 qPrintable(QStringLiteral("VmRSS %1 KiB before, %2 KiB after").arg(before).arg(after)));
#else
        Q_UNUSED(before);
        Q_UNUSED(after);
#endif

        if (container.startsWith(QLatin1String("m4a"))) {
            // A 64-bit mdat size, mdat to the end or up to moov, and chunk offsets in 64 bits.
            const bool moovFirst = container == QLatin1String("m4a");
            const auto boxes = topLevelBoxes(first.body, size);
            QStringList types;
            quint64 sum = 0;
            for (const auto& [boxType, boxSize] : boxes) {
                types.append(QString::fromLatin1(boxType));
                sum += boxSize;
            }
            QCOMPARE(types,
                     moovFirst ? QStringList({"ftyp", "free", "moov", "mdat"}) : QStringList({"ftyp", "free", "mdat"}));
            if (!moovFirst) {
                const QByteArray moov = last.body.mid(qsizetype(sum - (size - kMiB)));
                QCOMPARE(moov.mid(4, 4), QByteArray("moov"));
                sum += qFromBigEndian<quint32>(moov.constData());
            }
            QCOMPARE(sum, size);
            const QByteArray moov = moovFirst ? first.body : last.body;
            QVERIFY(moov.contains("co64"));
            QVERIFY(!moov.contains("stco"));
            QVERIFY(first.body.contains(QByteArray::fromHex("00000001") + "mdat"));
        }
        const QString path = written(container + format + "-5GiB" + extension(format),
                                     {{0, first.body}, {size - kMiB, last.body}}, size);
        QCOMPARE(fileSays(path), type);
        readersAgree(path, mutagenClass, channels, double(size) * 8 / kbps / 1000);
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestStandinSized)
#include "test_standin_sized.moc"
