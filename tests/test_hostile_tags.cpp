// SPDX-License-Identifier: MIT
// Bodies crafted to hurt the tag writer, streamed through it as the download core streams a
// track: atoms nested or repeated by the hundred thousand, tags that claim the audio, sizes
// past the end or below a header, offsets that would overflow. Each one is either tagged with
// its audio bytes untouched or saved byte for byte as served with the reason, in bounded time
// and in memory that does not grow with the body.

#include "core/track_file.h"
#include "core/track_tags.h"
#include "standin/audio_files.h"

#include "id3_bytes.h"
#include "mutagen_read.h"

#include <fileref.h>
#include <tag.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <malloc.h>

namespace {

using Result = service::TagOutcome::Result;

constexpr qint64 kWhole = qint64(1) << 40;  // the body in one write
constexpr qint64 kMiB = 1024 * 1024;
// What laying the tags may add to the peak memory, whatever the body's size (it reads and
// moves the file in 1 MiB pieces), plus what a row's held moov may take.
constexpr qint64 kMemoryBound = 4 * kMiB;
constexpr qint64 kTimeBoundMs = 5000;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory aside and slows everything down: the bounds say nothing there.
constexpr bool kBounded = false;
#else
constexpr bool kBounded = true;
#endif

const service::TrackTags kTags{QStringLiteral("晴天"), {QStringLiteral("周杰伦")}, QStringLiteral("叶惠美")};

QByteArray songAudio(const char* format)
{
    return QByteArray::fromStdString(standin::songAudio("qq001", format));
}

QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xff);
    return out;
}

QByteArray littleEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

// ---- MPEG audio and ID3v2 --------------------------------------------------------------------

QByteArray synchsafe(qint64 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (7 * (3 - i))) & 0x7f);
    return out;
}

// An ID3v2 tag of that version and flags around payload; with the footer flag (0x10), its footer too.
QByteArray id3v2(int major, uchar flags, const QByteArray& payload)
{
    const QByteArray fields = QByteArray(1, char(major)) + '\0' + char(flags) + synchsafe(payload.size());
    QByteArray tag = "ID3" + fields + payload;
    if (flags & 0x10)
        tag += "3DI" + fields;
    return tag;
}

// An ID3v2.3 text frame.
QByteArray id3v23Frame(const char* id, const QByteArray& text)
{
    return QByteArray(id, 4) + bigEndian(quint64(text.size()) + 1, 4) + QByteArray(2, '\0') + '\0' + text;
}

// ---- APE tags ---------------------------------------------------------------------------------

// An APEv2 footer (or header) that says size bytes (items and footer) and count items.
QByteArray apeFooter(quint32 size, quint32 count, bool withHeader, bool isHeader = false)
{
    const quint32 flags = (withHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0);
    return "APETAGEX" + littleEndian32(2000) + littleEndian32(size) + littleEndian32(count) + littleEndian32(flags)
        + QByteArray(8, '\0');
}

// ---- MP4 --------------------------------------------------------------------------------------

QByteArray atom(const char* type, const QByteArray& payload)
{
    return bigEndian(8 + quint64(payload.size()), 4) + QByteArray(type, 4) + payload;
}

struct TopLevel {
    qint64 start = -1;
    qint64 end = -1;
    int header = 8;
};

// A top-level atom of that type: where it starts and ends (64-bit sizes and size 0 read as
// they say); none past an atom that breaks the walk.
TopLevel topLevel(const QByteArray& file, const char* type)
{
    for (qint64 at = 0; at + 8 <= file.size();) {
        TopLevel found{at, at + qFromBigEndian<quint32>(file.constData() + at), 8};
        if (found.end == at + 1 && at + 16 <= file.size()) {
            found.end = at + qint64(qFromBigEndian<quint64>(file.constData() + at + 8));
            found.header = 16;
        } else if (found.end == at) {
            found.end = file.size();
        }
        if (found.end < at + found.header)
            break;
        if (file.mid(at + 4, 4) == type)
            return found;
        at = found.end;
    }
    return {};
}

// The stand-in's M4A in its pieces: ftyp, moov (its one chunk offset in the one stco) and the
// AAC frames of its mdat.
struct M4a {
    QByteArray ftyp;
    QByteArray moov;
    QByteArray media;
};

M4a standinM4a()
{
    const QByteArray file = songAudio("24AAC");
    const auto whole = [&file](const char* type) {
        const TopLevel found = topLevel(file, type);
        return file.mid(found.start, found.end - found.start);
    };
    return {whole("ftyp"), whole("moov"), whole("mdat").mid(8)};
}

// The chunk offset of the first stco (or co64) in the first moov, and where that entry is.
qint64 chunkOffset(const QByteArray& file, qint64* entry = nullptr)
{
    const TopLevel moov = topLevel(file, "moov");
    if (moov.start < 0)
        return -1;
    const QByteArray inside = file.mid(moov.start, moov.end - moov.start);
    qsizetype at = inside.indexOf("stco");
    const int width = at >= 0 ? 4 : 8;
    if (at < 0)
        at = inside.indexOf("co64");
    if (at < 0)
        return -1;
    if (entry)
        *entry = moov.start + at + 12;
    return width == 4 ? qFromBigEndian<quint32>(inside.constData() + at + 12)
                      : qint64(qFromBigEndian<quint64>(inside.constData() + at + 12));
}

// The atoms in order, the moov's chunk offset set to where the mdat's data lands.
QByteArray assemble(const QList<QByteArray>& atoms)
{
    qint64 media = -1;
    qint64 entry = -1;
    qint64 at = 0;
    for (const QByteArray& part : atoms) {
        if (part.mid(4, 4) == "mdat")
            media = at + (qFromBigEndian<quint32>(part.constData()) == 1 ? 16 : 8);
        else if (part.mid(4, 4) == "moov" && part.indexOf("stco") >= 0)
            entry = at + part.indexOf("stco") + 12;
        at += part.size();
    }
    QByteArray file = atoms.join();
    if (media >= 0 && entry >= 0)
        qToBigEndian(quint32(media), file.data() + entry);
    return file;
}

// A moov with more children after the stand-in's own.
QByteArray moovWith(const QByteArray& moov, const QByteArray& children)
{
    return atom("moov", moov.mid(8) + children);
}

// depth atoms of that type, each the only child of the one before.
QByteArray nested(const char* type, int depth)
{
    QByteArray out;
    out.reserve(depth * 8);
    for (int level = 0; level < depth; ++level)
        out += bigEndian(quint64(depth - level) * 8, 4) + QByteArray(type, 4);
    return out;
}

// Bytes that are none of the things the probes look for.
QByteArray junk(int length)
{
    QByteArray out(length, '\0');
    for (int i = 0; i < length; ++i)
        out[i] = char('a' + (i * 7) % 26);
    return out;
}

// ---- Measures ----------------------------------------------------------------------------------

// The process's peak resident memory so far (VmHWM), in bytes.
qint64 peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// From here on the peak counts from the memory in use now: freed heap goes back to the system
// first, so that what the next steps take shows as growth.
bool resetPeakMemory()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QString extensionOf(const QString& format)
{
    if (format.endsWith(QLatin1String("MP3")))
        return QStringLiteral("mp3");
    return format == QLatin1String("APE") ? QStringLiteral("ape") : QStringLiteral("m4a");
}

QString pieceName(qint64 piece)
{
    if (piece == kWhole)
        return QStringLiteral("whole");
    if (piece % 1024 == 0)
        return QStringLiteral("%1 KiB pieces").arg(piece / 1024);
    return QStringLiteral("%1-byte pieces").arg(piece);
}

}  // namespace

class TestHostileTags : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QHash<QString, QByteArray> firstTagged_;  // a shape's tagged file, as its first piece size made it

    struct Laid {
        service::TagOutcome outcome;
        QString path;
        qint64 peakGrowth = 0;
        qint64 milliseconds = 0;
    };

    // As the download core does: the body into a track file through the tags in pieces of
    // that size, finish(), the file named.
    Laid lay(const QString& format, const QByteArray& body, qint64 piece)
    {
        Laid laid;
        laid.path = dir_.filePath(QStringLiteral("track.") + extensionOf(format));
        service::TrackFile file;
        if (!file.open(dir_.path()))
            qFatal("cannot open a track file in %s", qPrintable(dir_.path()));
        if (!resetPeakMemory())
            qFatal("cannot reset the peak memory");
        const qint64 peakBefore = peakMemory();
        QElapsedTimer timer;
        timer.start();
        {
            service::TaggedBody tagged(file, format, kTags);
            for (qint64 at = 0; at < body.size(); at += piece) {
                if (!tagged.write(piece == kWhole ? body : body.mid(at, piece)))
                    qFatal("a write failed");
            }
            laid.outcome = tagged.finish();
            if (tagged.size() != body.size())
                qFatal("the body's size is lost");
        }
        laid.milliseconds = timer.elapsed();
        laid.peakGrowth = peakMemory() - peakBefore;
        if (!file.commit(QFileInfo(laid.path).fileName()))
            qFatal("the track was not saved");
        return laid;
    }

    static void addRows(const QString& name, const QString& format, const QByteArray& body, Result result,
                        const QString& reason, const QByteArray& audio, const QList<qint64>& pieces,
                        qint64 moovAllowance = 0, bool byMutagen = true)
    {
        for (const qint64 piece : pieces) {
            QTest::newRow(qPrintable(name + QStringLiteral(", ") + pieceName(piece)))
                << name << format << body << piece << int(result) << reason << audio << moovAllowance << byMutagen;
        }
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void harmless_data()
    {
        QTest::addColumn<QString>("shape");  // the row's name less its piece size
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("piece");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("reason");  // for Untagged
        // Tagged: the audio as it must stand after our ID3v2 tag (MP3) or before our APE tag
        // (Monkey's Audio); for MP4 the media bytes the chunk offset must point at.
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<qint64>("moovAllowance");  // memory the row's held moov may take
        QTest::addColumn<bool>("byMutagen");        // read back with mutagen as well as TagLib

        const QList<qint64> small{1, 7, 64 * 1024, kWhole};
        // Megabytes a byte at a time would time the test's own loop; 4093 bytes (a prime) still
        // split headers at every offset.
        const QList<qint64> large{4093, 64 * 1024, kWhole};
        const QString mp3Format = QStringLiteral("128MP3");
        const QString apeFormat = QStringLiteral("APE");
        const QString m4aFormat = QStringLiteral("24AAC");

        // ---- MPEG audio ----
        const QByteArray mp3 = songAudio("128MP3");
        const QByteArray smallTag = id3v2(3, 0, id3v23Frame("TIT2", "old") + QByteArray(20, '\0'));

        // 11 MB of 11-byte frames: skipped by the tag's size, never parsed.
        const QByteArray millionFrames = id3v2(3, 0, id3v23Frame("TIT2", {}).repeated(1000000));
        addRows(QStringLiteral("MP3 behind an ID3v2 tag of a million tiny frames"), mp3Format, millionFrames + mp3,
                Result::Tagged, {}, mp3, large);
        addRows(QStringLiteral("MP3 behind 2 stacked ID3v2 tags"), mp3Format, smallTag + smallTag + mp3, Result::Tagged,
                {}, mp3, small);
        addRows(QStringLiteral("MP3 behind 17 stacked ID3v2 tags"), mp3Format, smallTag.repeated(17) + mp3,
                Result::Untagged,
                QStringLiteral("the 128MP3 body is not MPEG audio: after its ID3v2 tags it goes on with 49 44 33 03"),
                {}, small);
        // Larger than the writer holds: the probe reads them from the file, ours fits in their room.
        const QByteArray bigTag = id3v2(3, 0, id3v23Frame("TIT2", "old") + QByteArray(150 * 1024, '\0'));
        addRows(QStringLiteral("MP3 behind 2 ID3v2 tags of 300 KiB"), mp3Format, bigTag + bigTag + mp3, Result::Tagged,
                {}, mp3, small);
        const QByteArray midTag = id3v2(3, 0, id3v23Frame("TIT2", "old") + QByteArray(20 * 1024, '\0'));
        addRows(QStringLiteral("MP3 behind 17 stacked ID3v2 tags of 340 KiB"), mp3Format, midTag.repeated(17) + mp3,
                Result::Untagged,
                QStringLiteral("the 128MP3 body is not MPEG audio: after its ID3v2 tags it goes on with 49 44 33 03"),
                {}, small);
        addRows(QStringLiteral("MP3 behind an ID3v2.4 tag with a footer"), mp3Format,
                id3v2(4, 0x10, QByteArray(40, '\0')) + mp3, Result::Tagged, {}, mp3, small);
        addRows(QStringLiteral("MP3 followed by an ID3v2.4 tag with a footer"), mp3Format,
                mp3 + id3v2(4, 0x10, QByteArray(40, '\0')), Result::Tagged, {}, mp3, small);
        // The unsynchronisation flag: a 0xff followed by a 0x00 in the tag, as it would stand.
        addRows(QStringLiteral("MP3 behind an unsynchronised ID3v2.3 tag"), mp3Format,
                id3v2(3, 0x80, id3v23Frame("TIT2", QByteArray("\xff\x00\xfb\xff\x00\xe0", 6))) + mp3, Result::Tagged,
                {}, mp3, small);
        addRows(QStringLiteral("MP3 behind an ID3v2 tag larger than the body"), mp3Format,
                id3v2(3, 0, QByteArray(100, '\0')).left(10) + mp3.left(50), Result::Untagged,
                QStringLiteral("the 128MP3 body is not MPEG audio: it ends within its ID3v2 tags"), {}, small);
        addRows(QStringLiteral("MP3 with trailing junk"), mp3Format, mp3 + junk(1000), Result::Tagged, {},
                mp3 + junk(1000), small);
        addRows(QStringLiteral("MP3 with an ID3v1 tag"), mp3Format, mp3 + "TAG" + QByteArray(125, ' '), Result::Tagged,
                {}, mp3, small);
        // "TAG" 128 bytes before the end of a body that is its one frame: no room for a tag there.
        QByteArray oneFrame = QByteArray::fromStdString(standin::silentMp3(128, 1, "one"));
        oneFrame.replace(oneFrame.size() - 128, 3, "TAG");
        addRows(QStringLiteral("MP3 of one frame with TAG 128 bytes before its end"), mp3Format, oneFrame,
                Result::Tagged, {}, oneFrame, small);
        // A last frame cut short, then a real ID3v1 tag: the frame is not whole, the tag goes.
        addRows(QStringLiteral("MP3 with its last frame cut short and an ID3v1 tag"), mp3Format,
                mp3.chopped(100) + "TAG" + QByteArray(125, ' '), Result::Tagged, {}, mp3.chopped(100), small);
        // "TAG" 128 bytes before the end, inside the last frame: cutting there would cut the audio.
        QByteArray tagInFrame = mp3;
        tagInFrame.replace(mp3.size() - 128, 3, "TAG");
        addRows(QStringLiteral("MP3 whose last frame holds TAG 128 bytes before its end"), mp3Format, tagInFrame,
                Result::Untagged, QStringLiteral("the 128MP3 body: a tag at its end starts inside an audio frame"), {},
                small);
        // An APEv2 footer at the end that claims the whole body, or a piece of the last frame.
        for (const bool withHeader : {false, true}) {
            const QString header = withHeader ? QStringLiteral(", header flag") : QStringLiteral(", no header flag");
            const quint32 claimed = quint32(mp3.size());
            addRows(QStringLiteral("MP3 with an APEv2 footer claiming its audio") + header, mp3Format,
                    mp3 + apeFooter(claimed, 1, withHeader), Result::Untagged,
                    QStringLiteral("the 128MP3 body: an APE tag at its end claims %1 bytes that reach into the audio")
                        .arg(claimed),
                    {}, small);
        }
        addRows(QStringLiteral("MP3 with an APEv2 footer claiming part of its last frame"), mp3Format,
                mp3 + apeFooter(64, 1, false), Result::Untagged,
                QStringLiteral("the 128MP3 body: an APE tag at its end claims 64 bytes that are not its items"), {},
                small);

        // ---- Monkey's Audio ----
        const QByteArray ape = songAudio("APE");
        for (const bool withHeader : {false, true}) {
            const QString header = withHeader ? QStringLiteral(", header flag") : QStringLiteral(", no header flag");
            const quint32 claimed = quint32(ape.size() - 40);
            addRows(QStringLiteral("APE with an APEv2 footer claiming its audio") + header, apeFormat,
                    ape + apeFooter(claimed, 1, withHeader), Result::Untagged,
                    QStringLiteral("the APE body: an APE tag at its end claims %1 bytes that reach into the audio")
                        .arg(claimed),
                    {}, small);
        }
        addRows(QStringLiteral("APE with an APEv2 footer whose header is not there"), apeFormat,
                ape + QByteArray(32, '\0') + apeFooter(32, 0, true), Result::Untagged,
                QStringLiteral("the APE body: an APE tag at its end has no header where its footer says"), {}, small);
        addRows(QStringLiteral("APE with trailing junk"), apeFormat, ape + junk(1000), Result::Tagged, {},
                ape + junk(1000), small);
        addRows(QStringLiteral("APE followed by an ID3v2.4 tag with a footer"), apeFormat,
                ape + id3v2(4, 0x10, QByteArray(40, '\0')), Result::Tagged, {}, ape, small);
        addRows(QStringLiteral("APE cut before the audio its header declares"), apeFormat, ape.chopped(5),
                Result::Untagged, QStringLiteral("the APE body ends before the audio its header declares"), {}, small);

        // ---- MP4 ----
        const M4a m4a = standinM4a();
        const QByteArray mdat = atom("mdat", m4a.media);
        const auto moovFirst = [&](const QByteArray& moov, const QList<QByteArray>& after = {}) {
            return assemble(QList<QByteArray>{m4a.ftyp, moov} + after + QList<QByteArray>{mdat});
        };
        const QString brokenMoov = QStringLiteral("the 24AAC body: its moov atom is broken");

        // 100,000 atoms, each inside the one before: 800 KB the walk must not recurse into.
        const QByteArray nestedTrak = moovWith(m4a.moov, nested("trak", 100000));
        addRows(QStringLiteral("moov holding 100,000 nested trak atoms"), m4aFormat, moovFirst(nestedTrak),
                Result::Untagged, QStringLiteral("the 24AAC body: its moov atom nests deeper than 32 levels"), {},
                small, nestedTrak.size());
        const QByteArray nestedOther = moovWith(m4a.moov, nested("zzzz", 100000));
        addRows(QStringLiteral("moov holding 100,000 nested atoms of no interest"), m4aFormat, moovFirst(nestedOther),
                Result::Tagged, {}, m4a.media, small, 3 * nestedOther.size());
        const QByteArray siblings = moovWith(m4a.moov, atom("free", {}).repeated(100000));
        addRows(QStringLiteral("moov holding 100,000 atoms side by side"), m4aFormat, moovFirst(siblings),
                Result::Untagged, QStringLiteral("the 24AAC body: its moov atom holds more than 100000 atoms"), {},
                small, siblings.size() + 100000 * 160);  // the held moov, and the walk's note of each atom

        // 1.5 million empty free atoms at the top level: 12 MB walked and passed through. (mutagen
        // walks them in Python, 20 s a file: TagLib reads these back alone.)
        const QByteArray frees = atom("free", {}).repeated(1500000);
        addRows(QStringLiteral("M4A with 1.5 million free atoms after its moov"), m4aFormat,
                moovFirst(m4a.moov, {frees}), Result::Tagged, {}, m4a.media, large, 0, false);
        addRows(QStringLiteral("M4A with 1.5 million free atoms before its moov at the end"), m4aFormat,
                assemble({m4a.ftyp, frees, mdat, m4a.moov}), Result::Tagged, {}, m4a.media, large, 0, false);

        // Sizes that do not fit.
        QByteArray pastEnd = assemble({m4a.ftyp, mdat, m4a.moov});
        qToBigEndian(quint32(m4a.moov.size() + 1000), pastEnd.data() + topLevel(pastEnd, "moov").start);
        addRows(QStringLiteral("moov whose size runs past the end of the body"), m4aFormat, pastEnd, Result::Untagged,
                QStringLiteral("the 24AAC body ends within its moov atom"), {}, small);
        addRows(QStringLiteral("moov of 9 MiB"), m4aFormat, m4a.ftyp + bigEndian(9 * kMiB, 4) + m4a.moov.mid(4) + mdat,
                Result::Untagged,
                QStringLiteral("the 24AAC body has a moov atom of %1 bytes, more than the 8388608 held for tags")
                    .arg(9 * kMiB),
                {}, small);
        addRows(QStringLiteral("moov of size 0"), m4aFormat, m4a.ftyp + bigEndian(0, 4) + m4a.moov.mid(4) + mdat,
                Result::Untagged, QStringLiteral("the 24AAC body has a moov atom without a size"), {}, small);
        for (const quint32 size : {4u, 1u}) {
            const QByteArray tiny = bigEndian(size, 4) + "free" + (size == 1 ? bigEndian(8, 8) : QByteArray());
            const QString what = size == 1 ? QStringLiteral("a 64-bit size of 8") : QStringLiteral("size 4");
            addRows(QStringLiteral("top-level atom of %1 before the moov").arg(what), m4aFormat,
                    assemble({m4a.ftyp, tiny, m4a.moov, mdat}), Result::Untagged,
                    QStringLiteral("the 24AAC body has a broken top-level atom"), {}, small);
            addRows(QStringLiteral("top-level atom of %1 after the moov").arg(what), m4aFormat,
                    assemble({m4a.ftyp, m4a.moov, tiny, mdat}), Result::Tagged, {}, m4a.media, small);
        }
        addRows(QStringLiteral("top-level atom larger than the file before the moov"), m4aFormat,
                assemble({m4a.ftyp, bigEndian(1 << 30, 4) + "free", m4a.moov, mdat}), Result::Untagged,
                QStringLiteral("the 24AAC body has no moov atom"), {}, small);
        addRows(QStringLiteral("mdat larger than the file after the moov"), m4aFormat,
                assemble({m4a.ftyp, m4a.moov, bigEndian(1 << 30, 4) + "mdat" + m4a.media}), Result::Tagged, {},
                m4a.media, small);
        addRows(QStringLiteral("moov child of size 4"), m4aFormat,
                moovFirst(moovWith(m4a.moov, bigEndian(4, 4) + "free")), Result::Untagged, brokenMoov, {}, small);
        addRows(QStringLiteral("moov child larger than the moov"), m4aFormat,
                moovFirst(moovWith(m4a.moov, bigEndian(1 << 20, 4) + "free")), Result::Untagged, brokenMoov, {}, small);
        addRows(QStringLiteral("mdat with a 64-bit size after the moov"), m4aFormat,
                assemble({m4a.ftyp, m4a.moov,
                          bigEndian(1, 4) + "mdat" + bigEndian(16 + quint64(m4a.media.size()), 8) + m4a.media}),
                Result::Tagged, {}, m4a.media, small);
        addRows(QStringLiteral("mdat of size 0 after the moov"), m4aFormat,
                assemble({m4a.ftyp, m4a.moov, bigEndian(0, 4) + "mdat" + m4a.media}), Result::Tagged, {}, m4a.media,
                small);
        QByteArray overflow = moovFirst(m4a.moov);
        qint64 entry = -1;
        chunkOffset(overflow, &entry);
        qToBigEndian(quint32(0xfffffff0u), overflow.data() + entry);
        addRows(QStringLiteral("stco offset that overflows 32 bits when the moov grows"), m4aFormat, overflow,
                Result::Untagged, QStringLiteral("the 24AAC body: a chunk offset would not fit its table"), {}, small);
        addRows(QStringLiteral("M4A with trailing junk"), m4aFormat, moovFirst(m4a.moov) + junk(1000), Result::Tagged,
                {}, m4a.media, small);
    }

    void harmless()
    {
        QFETCH(QString, shape);
        QFETCH(QString, format);
        QFETCH(QByteArray, body);
        QFETCH(qint64, piece);
        QFETCH(int, result);
        QFETCH(QString, reason);
        QFETCH(QByteArray, audio);
        QFETCH(qint64, moovAllowance);
        QFETCH(bool, byMutagen);

        const Laid laid = lay(format, body, piece);
        QVERIFY2(int(laid.outcome.result) == result, qPrintable(laid.outcome.reason));
        QCOMPARE(laid.outcome.reason, reason);
        qInfo("%lld ms, peak memory %+lld KiB", laid.milliseconds, laid.peakGrowth / 1024);
        if (kBounded) {
            QVERIFY2(laid.peakGrowth < kMemoryBound + moovAllowance,
                     qPrintable(QStringLiteral("peak memory grew by %1 bytes").arg(laid.peakGrowth)));
            QVERIFY2(laid.milliseconds < kTimeBoundMs, qPrintable(QStringLiteral("%1 ms").arg(laid.milliseconds)));
        }

        QFile saved(laid.path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        if (result == int(Result::Untagged)) {
            QVERIFY(bytes == body);  // not QCOMPARE: the bodies run to megabytes
            return;
        }

        if (format.endsWith(QLatin1String("MP3"))) {
            QVERIFY(bytes.startsWith(QByteArray("ID3\x03\x00", 5)));
            QVERIFY(afterId3v2(bytes) == audio);
        } else if (format == QLatin1String("APE")) {
            QVERIFY(bytes.startsWith(audio));
            const QByteArray ours = bytes.mid(audio.size());
            QVERIFY(ours.startsWith("APETAGEX") && ours.right(32).startsWith("APETAGEX"));
        } else {
            // Everything but the moov as served, and the chunk offset on the same media bytes.
            const TopLevel served = topLevel(body, "moov");
            QVERIFY(served.start > 0);
            QVERIFY(bytes.left(served.start) == body.left(served.start));
            const qint64 ourEnd = served.start + qFromBigEndian<quint32>(bytes.constData() + served.start);
            QCOMPARE(bytes.mid(served.start + 4, 4), QByteArray("moov"));
            QVERIFY(bytes.mid(ourEnd) == body.mid(served.end));
            QVERIFY(body.mid(chunkOffset(body), audio.size()) == audio);
            QVERIFY(bytes.mid(chunkOffset(bytes), audio.size()) == audio);
        }

        // Every piece size makes the same file; the readers read the first one.
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        if (firstTagged_.contains(shape)) {
            QVERIFY2(firstTagged_.value(shape) == digest, "another file than with the first piece size");
            return;
        }
        firstTagged_.insert(shape, digest);

        // Both readers read our texts back, unless one of them cannot read the body as served
        // either (a broken atom behind the moov, a lone frame): that failure is the body's.
        const QString servedPath = dir_.filePath(QStringLiteral("served.") + extensionOf(format));
        const auto writeServed = [&] {
            QFile served(servedPath);
            return served.open(QIODevice::WriteOnly | QIODevice::Truncate) && served.write(body) == body.size();
        };
        int readers = 0;
        const QByteArray name = QFile::encodeName(laid.path);
        const TagLib::FileRef ref(name.constData());
        if (ref.isNull()) {
            QVERIFY(writeServed());
            QVERIFY2(TagLib::FileRef(QFile::encodeName(servedPath).constData()).isNull(), "TagLib reads it as served");
        } else {
            QCOMPARE(QString::fromStdString(ref.tag()->title().to8Bit(true)), kTags.title);
            ++readers;
        }
        if (byMutagen) {
            const MutagenRead read = mutagenRead(laid.path);
            if (!read.error.isEmpty()) {
                QVERIFY(writeServed());
                QVERIFY2(!mutagenRead(servedPath).error.isEmpty(), qPrintable(read.error + " only once tagged"));
            } else {
                QCOMPARE(read.title, kTags.title);
                QCOMPARE(read.artist, kTags.artists.join(QLatin1Char('/')));
                QCOMPARE(read.album, kTags.album);
                QVERIFY2(read.seconds > 0, qPrintable(QString::number(read.seconds)));
                ++readers;
            }
        }
        if (readers == 0) {
            // Neither reads the body at all: our title must stand in the new moov's ilst all the same.
            const QByteArray title = kTags.title.toUtf8();
            const QByteArray data = atom("data", QByteArray("\0\0\0\1\0\0\0\0", 8) + title);
            QVERIFY(format == QLatin1String("24AAC") && bytes.contains(atom("\251nam", data)));
        }
    }
};

QTEST_GUILESS_MAIN(TestHostileTags)
#include "test_hostile_tags.moc"
