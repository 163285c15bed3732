// SPDX-License-Identifier: MIT
// libFuzzer target: the tag writer. Each input is a served body after one byte that gives the
// size of the pieces it comes in; the body is streamed into a track file through TaggedBody
// as MPEG audio, as Monkey's Audio and as MP4. Whatever the bytes, it is tagged with its
// audio untouched or kept byte for byte as it came; anything else aborts.
#include "core/track_file.h"
#include "core/track_tags.h"

#include <QByteArray>
#include <QtEndian>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// 1 to 128 bytes a write, or 4 KiB to 512 KiB.
qint64 pieceSize(uchar code)
{
    return code < 128 ? code + 1 : qint64(code - 127) * 4096;
}

// Where the audio starts: after the leading ID3v2 tags (at most 16), each skipped by the
// size its header gives, a footer's 10 bytes included.
qint64 afterLeadingTags(const QByteArray& body)
{
    qint64 at = 0;
    for (int i = 0; i < 16 && at + 10 <= body.size(); ++i) {
        const char* header = body.constData() + at;
        if (QByteArray(header, 3) != "ID3" || uchar(header[3]) == 0xff || uchar(header[4]) == 0xff)
            break;
        qint64 size = 0;
        for (int k = 6; k < 10; ++k) {
            if (uchar(header[k]) & 0x80)
                return at;
            size = size << 7 | uchar(header[k]);
        }
        at += 10 + size + (uchar(header[5]) & 0x10 ? 10 : 0);
    }
    return at;
}

qint64 synchsafeSize(const QByteArray& file)
{
    qint64 size = 0;
    for (int k = 6; k < 10; ++k)
        size = size << 7 | (uchar(file[k]) & 0x7f);
    return size;
}

// The first top-level moov of an MP4 body, [start, end), followed as the writer follows
// atoms: 64-bit sizes, size 0 to the end, a size below its header ends the walk.
bool firstMoov(const QByteArray& body, qint64& start, qint64& end)
{
    for (qint64 at = 0; at + 8 <= body.size();) {
        qint64 size = qFromBigEndian<quint32>(body.constData() + at);
        int header = 8;
        if (size == 1) {
            if (at + 16 > body.size())
                return false;
            const quint64 large = qFromBigEndian<quint64>(body.constData() + at + 8);
            size = large > quint64(std::numeric_limits<qint64>::max()) ? -1 : qint64(large);
            header = 16;
        }
        if (size == 0)
            size = body.size() - at;
        if (size < header)
            return false;
        if (body.mid(at + 4, 4) == "moov") {
            start = at;
            end = at + size;
            return true;
        }
        if (size > body.size() - at)
            return false;
        at += size;
    }
    return false;
}

void checkTagged(const QString& format, const QByteArray& body, const QByteArray& saved)
{
    require(!saved.isEmpty());
    if (format == QLatin1String("128MP3")) {
        // Our ID3v2.3 tag, then the audio as served from its start: the old tags' room may
        // stay as padding of ours, trailing tags may be cut, nothing else changes.
        require(saved.startsWith(QByteArray("ID3\x03\x00", 5)) && saved.size() >= 10);
        const qint64 audioStart = afterLeadingTags(body);
        const QByteArray audio = saved.mid(10 + synchsafeSize(saved));
        require(!audio.isEmpty() && uchar(audio[0]) == 0xff);
        require(audioStart + audio.size() <= body.size() && body.mid(audioStart, audio.size()) == audio);
    } else if (format == QLatin1String("APE")) {
        // The served stream up to its trailing tags, then our APEv2 tag with header and footer.
        require(saved.size() >= 64 && saved.right(32).startsWith("APETAGEX"));
        const qint64 ours = qFromLittleEndian<quint32>(saved.constData() + saved.size() - 20) + 32;
        const qint64 kept = saved.size() - ours;
        require(kept >= 4 && kept <= body.size() && saved.mid(kept).startsWith("APETAGEX"));
        require(saved.left(kept) == body.left(kept) && body.startsWith("MAC "));
    } else {
        // Every byte but the moov's as served; ours where the served one was.
        qint64 start = 0;
        qint64 end = 0;
        require(firstMoov(body, start, end) && end <= body.size());
        require(saved.size() >= start + 8 && saved.left(start) == body.left(start));
        require(saved.mid(start + 4, 4) == "moov");
        const qint64 ourEnd = start + qFromBigEndian<quint32>(saved.constData() + start);
        require(saved.mid(ourEnd) == body.mid(end));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    require(dir.isValid());
    if (size == 0)
        return 0;
    const qint64 piece = pieceSize(data[0]);
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const service::TrackTags tags{QStringLiteral("晴天"), {QStringLiteral("周杰伦")}, QStringLiteral("叶惠美")};
    for (const char* format : {"128MP3", "APE", "24AAC"}) {
        service::TrackFile file;
        require(file.open(dir.path()));
        service::TaggedBody tagged(file, QLatin1String(format), tags);
        for (qint64 at = 0; at < body.size(); at += piece)
            require(tagged.write(body.mid(at, piece)));
        const service::TagOutcome outcome = tagged.finish();
        require(tagged.size() == body.size());
        require(outcome.result == service::TagOutcome::Result::Tagged
                || outcome.result == service::TagOutcome::Result::Untagged);
        QByteArray saved(qsizetype(file.size()), '\0');
        require(saved.isEmpty() || file.readAt(0, saved.data(), saved.size()));
        if (outcome.result == service::TagOutcome::Result::Untagged) {
            require(!outcome.reason.isEmpty() && saved == body);
        } else {
            require(outcome.reason.isEmpty());
            checkTagged(QLatin1String(format), body, saved);
        }
        file.discard();
    }
    return 0;
}
