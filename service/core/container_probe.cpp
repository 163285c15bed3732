// SPDX-License-Identifier: MIT
#include "container_probe.h"

#include <array>
#include <cstring>

namespace service::probe {

namespace {

using uchar = unsigned char;

// Each byte goes through uchar because plain char may be signed: 0x80 would otherwise extend its
// sign over the higher bytes.
quint32 littleEndian32(const char* bytes)
{
    return quint32(uchar(bytes[0])) | quint32(uchar(bytes[1])) << 8 | quint32(uchar(bytes[2])) << 16
        | quint32(uchar(bytes[3])) << 24;
}

quint32 littleEndian16(const char* bytes)
{
    return quint32(uchar(bytes[0])) | quint32(uchar(bytes[1])) << 8;
}

// A synchsafe integer of four 7-bit bytes, or -1 when a byte has its high bit set.
qint64 synchsafe(const char* bytes)
{
    qint64 value = 0;
    for (int i = 0; i < 4; ++i) {
        if (uchar(bytes[i]) & 0x80)
            return -1;
        // Seven bits per byte: 00 00 02 01 is 2 * 128 + 1 = 257.
        value = value << 7 | uchar(bytes[i]);
    }
    return value;
}

// An ID3v2 header (or, with "3DI", footer) of 10 bytes: the size of the tag after it, its
// footer included; -1 when these bytes are none.
qint64 id3v2Size(const char* header, const char* magic)
{
    // The two version bytes of an ID3v2 tag are never 0xff, which tells a tag from other data that
    // happens to hold the same three letters.
    if (std::memcmp(header, magic, 3) != 0 || uchar(header[3]) == 0xff || uchar(header[4]) == 0xff)
        return -1;
    const qint64 size = synchsafe(header + 6);
    if (size < 0)
        return -1;
    // The size field counts neither the header nor the footer, so a footer adds its own 10 bytes.
    // Callers add the header's 10 themselves.
    const bool footer = uchar(header[5]) & 0x10;
    return size + (footer ? 10 : 0);
}

int mpegFrameLength(const char* header)
{
    return mpegFrame(header).length;
}

// Frames of one stream share version, layer and sample rate.
bool sameStream(const char* first, const char* next)
{
    // The masks leave out the protection bit, the bitrate and the padding, which may change from
    // frame to frame within one stream.
    return (uchar(first[1]) & 0xfe) == (uchar(next[1]) & 0xfe) && (uchar(first[2]) & 0x0c) == (uchar(next[2]) & 0x0c);
}

QString hex(const char* bytes, qint64 length)
{
    return QString::fromLatin1(QByteArray(bytes, qsizetype(std::min<qint64>(length, 4))).toHex(' '));
}

// Reads through a source in pieces of a bounded buffer: the walk over an APE tag's items.
class Reader {
public:
    Reader(ByteSource& source, qint64 offset, qint64 end) : source_(source), offset_(offset), end_(end) { }

    qint64 offset() const { return offset_; }
    // Copies across as many buffer pieces as the length needs. A request past the end fails before
    // anything is copied.
    bool take(char* data, qint64 length)
    {
        if (length > end_ - offset_)
            return false;
        while (length > 0) {
            if (!fill())
                return false;
            const qint64 part = std::min<qint64>(length, buffer_.size() - at_);
            std::memcpy(data, buffer_.constData() + at_, size_t(part));
            at_ += part;
            offset_ += part;
            data += part;
            length -= part;
        }
        return true;
    }
    // Moves on without reading: a large value in a tag costs no read, since the next fill() starts
    // at the new offset.
    bool skip(qint64 length)
    {
        if (length < 0 || length > end_ - offset_)
            return false;
        const qint64 inBuffer = std::min<qint64>(length, buffer_.size() - at_);
        at_ += inBuffer;
        offset_ += length;
        if (length > inBuffer) {
            // The target lies beyond the buffered bytes, so they are dropped; otherwise fill()
            // would hand out bytes from before the skip.
            buffer_.clear();
            at_ = 0;
        }
        return true;
    }

private:
    static constexpr qint64 kPiece = 64 * 1024;

    bool fill()
    {
        if (at_ < buffer_.size())
            return true;
        const qint64 length = std::min(kPiece, end_ - offset_);
        if (length <= 0)
            return false;
        buffer_.resize(qsizetype(length));
        at_ = 0;
        return source_.read(offset_, buffer_.data(), length);
    }

    ByteSource& source_;
    // The source position of the next byte to hand out, not of the buffer's start. take() and
    // skip() move it together with at_, and fill() reads from it once the buffer is used up.
    qint64 offset_;
    const qint64 end_;
    QByteArray buffer_;
    qsizetype at_ = 0;
};

// An APE tag's items fill [start, end) exactly: each a value size, flags, a key of 2 to 255
// printable ASCII characters ended by a NUL, and a value of that size.
bool apeItemsFill(ByteSource& source, qint64 start, qint64 end, quint32 count)
{
    // 4 bytes of size, 4 of flags, a 2-character key, its NUL and an empty value. The test turns
    // down an absurd count before the loop starts.
    if (qint64(count) * 11 > end - start)  // the smallest item is 11 bytes
        return false;
    Reader reader(source, start, end);
    for (quint32 i = 0; i < count; ++i) {
        char head[8];
        if (!reader.take(head, 8))
            return false;
        const quint32 valueSize = littleEndian32(head);
        int keyLength = 0;
        // The count includes the closing NUL, so a two-character key ends with keyLength 3; hence
        // the minus one below. Starting c at 1 lets the loop begin.
        for (char c = 1; c != 0; ++keyLength) {
            if (keyLength > 255 || !reader.take(&c, 1) || (c != 0 && (uchar(c) < 0x20 || uchar(c) > 0x7e)))
                return false;
        }
        if (keyLength - 1 < 2 || !reader.skip(valueSize))
            return false;
    }
    // Bytes left over after the last item mean that the count or the size is wrong.
    return reader.offset() == end;
}

// An answer without a verdict of its own: it tells the caller how many bytes from the start the
// probe wants. A failed read is answered the same way.
template <typename Start>
Start needMore(qint64 needed)
{
    Start start;
    start.needed = needed;
    return start;
}

}  // namespace

// Decodes a 4-byte Layer III header. Anything else gives an empty frame, whose length of 0 is what
// callers test.
MpegFrame mpegFrame(const char* header)
{
    static constexpr std::array<int, 15> kMpeg1{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> kMpeg2{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> kRates{44100, 48000, 32000};
    if (uchar(header[0]) != 0xff || (uchar(header[1]) & 0xe0) != 0xe0)
        return {};
    const int version = (uchar(header[1]) >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (uchar(header[1]) >> 1) & 3;    // 1 is Layer III
    const int bitrateIndex = uchar(header[2]) >> 4;
    const int rateIndex = (uchar(header[2]) >> 2) & 3;
    // Bitrate index 0 is the free format, whose length the header does not tell; the other values
    // are reserved. Leaving here also keeps both indexes inside their tables, which have 15 and 3
    // entries.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return {};
    const bool mpeg1 = version == 3;
    const bool mono = (uchar(header[3]) >> 6) == 3;
    MpegFrame frame;
    frame.bitrate = (mpeg1 ? kMpeg1 : kMpeg2)[bitrateIndex] * 1000;
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it: 44100, 22050, 11025.
    frame.rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    frame.samples = mpeg1 ? 1152 : 576;
    frame.sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const int padding = (uchar(header[2]) >> 1) & 1;
    // 144 and 72 are the samples per frame over 8 bits. At 128 kbit/s and 44100 Hz, 144 * 128000 /
    // 44100 is cut to 417 bytes, or 418 with padding.
    frame.length = (mpeg1 ? 144 : 72) * frame.bitrate / frame.rate + padding;
    return frame;
}

// Passes the leading ID3v2 tags, decodes the first frame and then demands that something fitting
// follows it. With complete false, running short asks for more bytes; with complete true,
// available is the whole body and running short decides the verdict.
MpegStart mpegStart(ByteSource& source, qint64 available, bool complete)
{
    MpegStart start;
    qint64 offset = 0;
    char bytes[10];
    for (int i = 0; i < kMaxLeadingTags; ++i) {
        if (offset + 10 > available) {
            if (!complete)
                return needMore<MpegStart>(offset + 10);
            break;
        }
        if (!source.read(offset, bytes, 10))
            return needMore<MpegStart>(offset + 10);
        const qint64 size = id3v2Size(bytes, "ID3");
        if (size < 0)
            break;
        // A tag may claim to reach past the available bytes; the check at the top of the loop or
        // the one after it catches that before the next read.
        offset += 10 + size;
    }
    start.audioStart = offset;
    if (offset + 4 > available) {
        if (!complete)
            return needMore<MpegStart>(offset + 4);
        start.verdict = Verdict::No;
        start.reason = available == 0 ? QStringLiteral("is empty")
            : offset > 0              ? QStringLiteral("is not MPEG audio: it ends within its ID3v2 tags")
                                      : QStringLiteral("is not MPEG audio: it is %1 bytes long").arg(available);
        return start;
    }
    if (!source.read(offset, bytes, 4))
        return needMore<MpegStart>(offset + 4);
    const int length = mpegFrameLength(bytes);
    if (length == 0) {
        start.verdict = Verdict::No;
        start.reason = offset == 0
            ? QStringLiteral("is not MPEG audio: it starts with %1").arg(hex(bytes, 4))
            : QStringLiteral("is not MPEG audio: after its ID3v2 tags it goes on with %1").arg(hex(bytes, 4));
        return start;
    }
    start.firstFrame = length;
    const qint64 next = offset + length;
    // Eight bytes are the longest mark looked for after the frame, APETAGEX.
    if (next + 8 > available && !complete)
        return needMore<MpegStart>(next + 8);
    // Negative when a complete body ends inside its first frame. Then nothing is read, and none of
    // the three tests below holds.
    const qint64 following = std::min<qint64>(8, available - next);
    char after[8] = {};
    if (following > 0 && !source.read(next, after, following))
        return needMore<MpegStart>(next + 8);
    const bool ends = next == available;
    // Four bytes can look like a frame header by chance, so a second header of the same stream has
    // to stand exactly where the first frame ends.
    const bool framed = following >= 4 && mpegFrameLength(after) > 0 && sameStream(bytes, after);
    const bool tagged = (following >= 3 && std::memcmp(after, "TAG", 3) == 0)
        || (following >= 8 && std::memcmp(after, "APETAGEX", 8) == 0);
    if (next <= available && (ends || framed || tagged)) {
        start.verdict = Verdict::Yes;
        return start;
    }
    start.verdict = Verdict::No;
    start.reason = next > available ? QStringLiteral("is not MPEG audio: it ends within its first frame")
                                    : QStringLiteral("is not MPEG audio: its first frame is not followed by another");
    return start;
}

ApeStart apeStart(ByteSource& source, qint64 available, bool complete)
{
    // The descriptor and the header of a version 3.98 or later stream (52 + 24 bytes); older
    // ones keep channels and the sample rate in their first 16 bytes.
    constexpr qint64 kHead = 76;
    if (available < kHead && !complete)
        return needMore<ApeStart>(kHead);
    // Zeroed, because a complete body may be shorter than the head.
    char head[kHead] = {};
    const qint64 length = std::min(kHead, available);
    if (length > 0 && !source.read(0, head, length))
        return needMore<ApeStart>(kHead);
    ApeStart start;
    // The verdict stays No through each early return below and turns to Yes once channels and rate
    // have passed.
    start.verdict = Verdict::No;
    if (length < 4 || std::memcmp(head, "MAC ", 4) != 0) {
        start.reason = length == 0
            ? QStringLiteral("is empty")
            : QStringLiteral("is not a Monkey's Audio stream: it starts with %1").arg(hex(head, length));
        return start;
    }
    const quint32 version = length >= 6 ? littleEndian16(head + 4) : 0;
    quint32 channels = 0;
    quint32 rate = 0;
    if (version >= 3980 && length >= kHead) {
        const quint32 descriptorBytes = littleEndian32(head + 8);
        // The offsets into the header hold for a 52-byte descriptor. With another size, channels
        // and rate stay 0 and the check below refuses the stream.
        if (descriptorBytes == 52) {
            channels = littleEndian16(head + 52 + 18);
            rate = littleEndian32(head + 52 + 20);
            // Descriptor, header, seek table, header data, frame data (64 bits) and terminating data.
            const qint64 frameData = qint64(littleEndian32(head + 24)) | qint64(littleEndian32(head + 28)) << 32;
            // The first term is widened so that the 32-bit sizes add up in 64 bits.
            start.audioEnd = qint64(descriptorBytes) + littleEndian32(head + 12) + littleEndian32(head + 16)
                + littleEndian32(head + 20) + frameData + littleEndian32(head + 32);
        }
    } else if (version > 0 && version < 3980 && length >= 16) {
        channels = littleEndian16(head + 10);
        rate = littleEndian32(head + 12);
    }
    if (channels == 0 || channels > 32 || rate == 0 || rate > 768000) {
        start.reason = QStringLiteral("is not a readable Monkey's Audio stream (version %1)").arg(version);
        // The sum above may already have set an end, which must not outlast the refusal.
        start.audioEnd = -1;
        return start;
    }
    start.verdict = Verdict::Yes;
    return start;
}

// Peels tags off the end, one per round, moving cutAt back to the start of each. An empty reason
// means that cutAt is where the tags begin; a tag that contradicts itself sets the reason and
// stops the walk. An audioEnd of -1 means unknown, and audioStart is then the limit.
TailTags tailTags(ByteSource& source, qint64 bodyEnd, qint64 audioStart, qint64 audioEnd)
{
    // ID3v1 once, and any mix of APE and ID3v2.4 tags: more than any host appends.
    constexpr int kMaxTailTags = 8;
    TailTags tail{bodyEnd, {}};
    bool seenId3v1 = false;
    const auto refuse = [&tail](const QString& what) {
        tail.reason = what;
        return tail;
    };
    for (int i = 0; i < kMaxTailTags; ++i) {
        const qint64 end = tail.cutAt;
        // The bytes a tag may take up without reaching into the audio.
        const qint64 room = end - std::max(audioStart, audioEnd);
        char bytes[32];
        if (!seenId3v1 && room >= 128 && source.read(end - 128, bytes, 3) && std::memcmp(bytes, "TAG", 3) == 0) {
            seenId3v1 = true;
            tail.cutAt = end - 128;
            continue;
        }
        if (room >= 32 && source.read(end - 32, bytes, 32) && std::memcmp(bytes, "APETAGEX", 8) == 0) {
            const quint32 version = littleEndian32(bytes + 8);
            const qint64 size = littleEndian32(bytes + 12);  // the items and the footer
            const quint32 count = littleEndian32(bytes + 16);
            const bool withHeader = littleEndian32(bytes + 20) & 0x80000000u;
            // The size covers the items and the footer but not the header. With 100 bytes of items
            // it is 132, and a tag with a header starts 164 bytes before its end.
            const qint64 start = end - size - (withHeader ? 32 : 0);
            if ((version != 1000 && version != 2000) || size < 32 || start < std::max(audioStart, audioEnd))
                return refuse(
                    QStringLiteral("an APE tag at its end claims %1 bytes that reach into the audio").arg(size));
            if (withHeader) {
                char header[32];
                // The header has to repeat the footer's size and item count.
                if (!source.read(start, header, 32) || std::memcmp(header, "APETAGEX", 8) != 0
                    || littleEndian32(header + 12) != size || littleEndian32(header + 16) != count)
                    return refuse(QStringLiteral("an APE tag at its end has no header where its footer says"));
            }
            // The items lie between the optional header and the 32-byte footer. Walking them shows
            // that the claimed size is real before anything is cut.
            if (!apeItemsFill(source, end - size, end - 32, count))
                return refuse(QStringLiteral("an APE tag at its end claims %1 bytes that are not its items").arg(size));
            tail.cutAt = start;
            continue;
        }
        // 20 bytes are an empty tag: a header and a footer of 10 each.
        if (room >= 20 && source.read(end - 10, bytes, 10) && std::memcmp(bytes, "3DI", 3) == 0) {
            const qint64 size = id3v2Size(bytes, "3DI");
            // The size already includes the footer, so the other 10 are the header: a 50-byte body
            // gives size 60 and a start 70 bytes before the end.
            const qint64 start = end - 10 - size;
            char header[10];
            // The footer is a copy of the header apart from its three letters, so the seven bytes
            // after them must agree.
            if (size < 10 || start < std::max(audioStart, audioEnd) || !source.read(start, header, 10)
                || id3v2Size(header, "ID3") != size || std::memcmp(header + 3, bytes + 3, 7) != 0)
                return refuse(QStringLiteral("an ID3v2 footer at its end does not match a tag before the audio's end"));
            tail.cutAt = start;
            continue;
        }
        break;
    }
    return tail;
}

// Tells whether the position lies inside a frame rather than on a boundary, by walking the frames
// from the audio's start. With 417-byte frames from 0, position 500 falls in the frame from 417 to
// 834, and a matching header at 834 confirms it.
bool frameHolds(ByteSource& source, qint64 audioStart, qint64 at, qint64 bodyEnd)
{
    Reader reader(source, audioStart, bodyEnd);
    char first[4];
    char header[4];
    qint64 spanning = -1;  // the end of the frame that holds `at`, once found
    for (qint64 offset = audioStart; offset < bodyEnd;) {
        if (!reader.take(header, 4))
            return false;
        if (offset == audioStart)
            std::memcpy(first, header, 4);
        const int length = mpegFrameLength(header);
        if (length == 0 || !sameStream(first, header))
            return false;
        if (spanning >= 0)
            return true;  // the frame that holds `at` is followed by another
        if (offset >= at)
            return false;  // the frames end where the tag starts
        if (offset + length > at) {
            // There is no room for a following header, so the frame must end exactly with the body
            // instead.
            if (offset + length >= bodyEnd)
                return offset + length == bodyEnd;
            spanning = offset + length;
        }
        // take() has already consumed the 4 header bytes.
        if (!reader.skip(length - 4))
            return false;
        offset += length;
    }
    return false;
}

// Looks backwards for a header whose frame would end exactly at the position, and that belongs to
// the same stream as the first frame.
bool frameEndsAt(ByteSource& source, qint64 audioStart, qint64 at)
{
    // 144 * 320000 / 32000 + 1. MPEG-2.5 at 160 kbit/s and 8 kHz comes to the same: 72 * 160000 /
    // 8000 + 1.
    constexpr qint64 kLongestFrame = 1441;  // MPEG-1 Layer III at 320 kbit/s and 32 kHz, padded
    char first[4];
    const qint64 from = std::max(audioStart, at - kLongestFrame);
    QByteArray before(qsizetype(at - from), '\0');
    if (at - audioStart < 4 || !source.read(audioStart, first, 4) || !source.read(from, before.data(), before.size()))
        return false;
    // The last place where a whole header still fits into the bytes read.
    for (qint64 start = at - 4; start >= from; --start) {
        const char* header = before.constData() + (start - from);
        // A header that does not decode has length 0 and cannot match, as start is below the
        // position; it needs no test of its own.
        if (start + mpegFrameLength(header) == at && sameStream(first, header))
            return true;
    }
    return false;
}

}  // namespace service::probe
