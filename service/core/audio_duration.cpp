// SPDX-License-Identifier: MIT
#include "core/audio_duration.h"

#include "container_probe.h"
#include "rules/media_table.h"
#include "mp4_moov.h"

#include <cmath>
#include <cstring>

namespace service {

namespace {

using mp4::bigEndian;

using uchar = unsigned char;

quint64 littleEndian(const char* bytes, int length)
{
    quint64 value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = value << 8 | uchar(bytes[i]);
    return value;
}

// The track's bytes, never read past its size.
class TrackBytes final : public probe::ByteSource {
public:
    TrackBytes(const ReadTrackBytes& read, qint64 size) : read_(read), size_(size) { }
    qint64 size() const { return size_; }
    bool read(qint64 offset, char* data, qint64 length) override
    {
        return offset >= 0 && length >= 0 && length <= size_ - offset && (length == 0 || read_(offset, data, length));
    }

private:
    const ReadTrackBytes& read_;
    const qint64 size_;
};

int wholeSeconds(double seconds)
{
    if (!(seconds >= 0) || seconds > kMaxTrackSeconds)
        return kUnknownSeconds;
    return int(std::lround(seconds));
}

// The frame count an MPEG audio stream's first frame may carry: a Xing or Info frame (after
// the side information) with its frames flag, or a VBRI frame (32 bytes after the header).
// 0 when it carries none.
quint64 mpegFrameCount(TrackBytes& bytes, qint64 audioStart, const probe::MpegFrame& frame)
{
    char info[12];
    const qint64 xing = audioStart + 4 + frame.sideInfo;
    if (frame.length >= 4 + frame.sideInfo + 12 && bytes.read(xing, info, 12)
        && (std::memcmp(info, "Xing", 4) == 0 || std::memcmp(info, "Info", 4) == 0)) {
        const quint64 flags = bigEndian(info + 4, 4);
        if (flags & 1)
            return bigEndian(info + 8, 4);
    }
    char vbri[18];
    if (frame.length >= 36 + 18 && bytes.read(audioStart + 36, vbri, 18) && std::memcmp(vbri, "VBRI", 4) == 0)
        return bigEndian(vbri + 14, 4);
    return 0;
}

int mpegSeconds(TrackBytes& bytes)
{
    const probe::MpegStart start = probe::mpegStart(bytes, bytes.size(), true);
    char header[4];
    if (start.verdict != probe::Verdict::Yes || !bytes.read(start.audioStart, header, 4))
        return kUnknownSeconds;
    const probe::MpegFrame frame = probe::mpegFrame(header);
    if (frame.length == 0)
        return kUnknownSeconds;
    if (const quint64 frames = mpegFrameCount(bytes, start.audioStart, frame); frames > 0)
        return wholeSeconds(double(frames) * frame.samples / frame.rate);
    // A constant bitrate: the audio's bytes, without the tags at its end, at the first frame's rate.
    const probe::TailTags tail = probe::tailTags(bytes, bytes.size(), start.audioStart, -1);
    const qint64 audioEnd = tail.reason.isEmpty() ? tail.cutAt : bytes.size();
    return wholeSeconds(double(audioEnd - start.audioStart) * 8 / frame.bitrate);
}

// The duration of an mvhd atom's payload over its time scale.
int mvhdSeconds(TrackBytes& bytes, qint64 payload, qint64 end)
{
    char fields[32];
    if (end - payload < 1 || !bytes.read(payload, fields, 1))
        return kUnknownSeconds;
    const bool wide = uchar(fields[0]) == 1;  // version 1: 64-bit times
    const qint64 length = wide ? 32 : 20;
    if (end - payload < length || !bytes.read(payload, fields, length))
        return kUnknownSeconds;
    const quint64 scale = bigEndian(fields + (wide ? 20 : 12), 4);
    const quint64 duration = bigEndian(fields + (wide ? 24 : 16), wide ? 8 : 4);
    const quint64 unknown = wide ? ~quint64(0) : 0xffffffffu;
    if (scale == 0 || duration == unknown)
        return kUnknownSeconds;
    return wholeSeconds(double(duration) / double(scale));
}

// The atoms of [from, to) one after the other, each header read alone, up to mp4::kMaxAtoms in
// all: the payload and end of the first of that type, or nothing.
struct Found {
    qint64 payload = -1;
    qint64 end = -1;
};
Found findAtom(TrackBytes& bytes, qint64 from, qint64 to, const char* type, int& atoms)
{
    for (qint64 at = from; to - at >= 8;) {
        char header[16];
        const qint64 available = std::min<qint64>(16, to - at);
        if (++atoms > mp4::kMaxAtoms || !bytes.read(at, header, available))
            return {};
        const mp4::HeaderRead read = mp4::readHeader(header, available);
        if (!read.whole)
            return {};
        const qint64 size = read.header.size == 0 ? to - at : read.header.size;
        if (size < read.header.length || size > to - at)
            return {};
        if (read.header.type == type)
            return {at + read.header.length, at + size};
        at += size;
    }
    return {};
}

int mp4Seconds(TrackBytes& bytes)
{
    int atoms = 0;
    const Found moov = findAtom(bytes, 0, bytes.size(), "moov", atoms);
    if (moov.payload < 0)
        return kUnknownSeconds;
    const Found mvhd = findAtom(bytes, moov.payload, moov.end, "mvhd", atoms);
    return mvhd.payload < 0 ? kUnknownSeconds : mvhdSeconds(bytes, mvhd.payload, mvhd.end);
}

// Monkey's Audio: every frame but the last holds blocksPerFrame blocks (sample pairs).
int apeSeconds(TrackBytes& bytes)
{
    if (probe::apeStart(bytes, bytes.size(), true).verdict != probe::Verdict::Yes)
        return kUnknownSeconds;
    char head[32];
    if (!bytes.read(0, head, 8))
        return kUnknownSeconds;
    const quint64 version = littleEndian(head + 4, 2);
    quint64 blocksPerFrame = 0;
    quint64 finalBlocks = 0;
    quint64 frames = 0;
    quint64 rate = 0;
    if (version >= 3980) {
        // The header follows the descriptor.
        if (!bytes.read(8, head, 4))
            return kUnknownSeconds;
        const qint64 descriptorBytes = qint64(littleEndian(head, 4));
        if (!bytes.read(descriptorBytes, head, 24))
            return kUnknownSeconds;
        blocksPerFrame = littleEndian(head + 4, 4);
        finalBlocks = littleEndian(head + 8, 4);
        frames = littleEndian(head + 12, 4);
        rate = littleEndian(head + 20, 4);
    } else {
        if (!bytes.read(0, head, 32))
            return kUnknownSeconds;
        const quint64 compression = littleEndian(head + 6, 2);
        rate = littleEndian(head + 12, 4);
        frames = littleEndian(head + 24, 4);
        finalBlocks = littleEndian(head + 28, 4);
        blocksPerFrame = version >= 3950                                  ? 73728 * 4
            : version >= 3900 || (version >= 3800 && compression == 4000) ? 73728
                                                                          : 9216;
    }
    if (rate == 0 || finalBlocks > blocksPerFrame)
        return kUnknownSeconds;
    if (frames == 0)
        return 0;
    return wholeSeconds((double(frames - 1) * double(blocksPerFrame) + double(finalBlocks)) / double(rate));
}

}  // namespace

int audioSeconds(const ReadTrackBytes& read, qint64 size)
{
    TrackBytes bytes(read, size);
    char first[8];
    if (!bytes.read(0, first, 8))
        return kUnknownSeconds;
    // The body's own bytes say the container, whatever its format was: MPEG audio has no mark
    // of its own at the start, and is the rest.
    rules::Container container = rules::Container::Mpeg;
    if (std::memcmp(first, "MAC ", 4) == 0)
        container = rules::Container::Ape;
    else if (std::memcmp(first + 4, "ftyp", 4) == 0)
        container = rules::Container::Mp4;
    switch (rules::containerRow(container).playingTime) {
    case rules::PlayingTime::MpegFrames:
        return mpegSeconds(bytes);
    case rules::PlayingTime::ApeHeader:
        return apeSeconds(bytes);
    case rules::PlayingTime::Mp4Mvhd:
        return mp4Seconds(bytes);
    }
    return kUnknownSeconds;
}

}  // namespace service
