// SPDX-License-Identifier: MIT
// The sized containers: their layout worked out from the size asked, their bytes from the
// layout at any offset.

#include "standin/sized_media.h"

#include "container_parts.h"

#include <algorithm>
#include <cstring>

namespace standin {

using namespace parts;

namespace {

constexpr uint64_t kFourGiB = uint64_t(1) << 32;
constexpr size_t kStampBytes = 16;  // "frame " and ten digits

// ---- M4A -----------------------------------------------------------------------------------

constexpr uint64_t kAacFrameBytes = 512;  // about 176 kbps
constexpr uint64_t kFramesAChunk = 65536 / kAacFrameBytes;
// Where the first fill element's free bits start in the AAC frame: byte aligned (see aacFrame).
constexpr uint64_t kAacStampAt = 6;

struct BitWriter {
    std::string bytes;
    uint64_t bits = 0;
    void put(uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (bits % 8 == 0)
                bytes.push_back('\0');
            if ((value >> i) & 1)
                bytes.back() = static_cast<char>(bytes.back() | (0x80 >> (bits % 8)));
            ++bits;
        }
    }
};

// One raw AAC-LC frame of silence of exactly kAacFrameBytes: the single channel element of the
// catalogue's tracks (29 bits: id 0, tag 0, global gain 160, a long window with no scale factor
// bands, no pulse, TNS or gain control data), then fill elements up to the end element and the
// byte padding. The first fill element is of type EXT_FILL, whose bits are free: the frame's
// number goes there, from bit 48 (29 + 3 id + 4 count + 8 escape + 4 type) on. The others are
// EXT_FILL_DATA: a zero nibble, then the bytes 0xA5.
std::string aacFrame()
{
    BitWriter out;
    out.put(0x01402007u >> 3, 29);
    bool first = true;
    for (;;) {
        const uint64_t room = kAacFrameBytes * 8 - out.bits - 3;  // the end element's 3 bits stay
        if (room < 7 + 8)
            break;
        // The count: 4 bits, or 15 and an 8-bit escape adding esc - 1, so 1 to 269 bytes.
        const uint64_t count = room >= 15 + 8 * 15 ? std::min<uint64_t>(269, (room - 15) / 8) : (room - 7) / 8;
        out.put(6, 3);  // ID_FIL
        if (count >= 15) {
            out.put(15, 4);
            out.put(count - 14, 8);
        } else {
            out.put(count, 4);
        }
        if (first) {
            out.put(0, 4);  // EXT_FILL: 8 * (count - 1) + 4 bits of anything
            for (uint64_t i = 0; i < 8 * (count - 1) + 4; ++i)
                out.put(0, 1);
        } else {
            out.put(1, 4);  // EXT_FILL_DATA
            out.put(0, 4);
            for (uint64_t i = 0; i + 1 < count; ++i)
                out.put(0xa5, 8);
        }
        first = false;
    }
    out.put(7, 3);  // ID_END
    out.bytes.resize(kAacFrameBytes, '\0');
    return out.bytes;
}

struct Movie {
    std::string head;     // moov up to the chunk offsets
    uint64_t chunks = 0;  // entries that follow it
    int entryBytes = 4;   // stco, or 8 for co64
    uint64_t size() const { return head.size() + chunks * entryBytes; }
};

// moov of one AAC track of frames frames in chunks of kFramesAChunk, the chunk offsets left to
// the caller. Durations too long for 32 bits take version 1 of mvhd, tkhd and mdhd.
Movie movie(uint64_t frames, bool co64)
{
    const uint64_t chunks = (frames + kFramesAChunk - 1) / kFramesAChunk;
    const uint64_t samples = frames * kAacFrameSamples;
    const uint64_t milliseconds = samples * 1000 / kSampleRate;
    const int entryBytes = co64 ? 8 : 4;
    const uint64_t tail = chunks * entryBytes;

    // creation and modification times (zero), the time scale, the duration
    auto times = [](uint32_t scale, uint64_t duration, bool wide) {
        std::string out;
        appendBigEndian(out, 0, wide ? 16 : 8);
        appendBigEndian(out, scale, 4);
        appendBigEndian(out, duration, wide ? 8 : 4);
        return out;
    };
    const bool wideMovie = milliseconds > 0xffffffffu;
    const bool wideMedia = samples > 0xffffffffu;
    const std::string mvhd =
        fullBox("mvhd", wideMovie, 0,
                times(1000, milliseconds, wideMovie) + uint32s({0x10000}) + std::string("\x01\0", 2)
                    + std::string(10, '\0') + unityMatrix() + std::string(24, '\0') + uint32s({2}));
    std::string trackTimes;
    appendBigEndian(trackTimes, 0, wideMovie ? 16 : 8);
    trackTimes += uint32s({1, 0});  // track 1, reserved
    appendBigEndian(trackTimes, milliseconds, wideMovie ? 8 : 4);
    const std::string tkhd = fullBox("tkhd", wideMovie, 3,
                                     trackTimes + uint32s({0, 0}) + std::string(4, '\0') + std::string("\x01\0\0\0", 4)
                                         + unityMatrix() + uint32s({0, 0}));
    std::string language;
    appendBigEndian(language, 0x55c4, 2);  // "und", five bits a letter
    const std::string mdhd =
        fullBox("mdhd", wideMedia, 0, times(kSampleRate, samples, wideMedia) + language + std::string(2, '\0'));
    const std::string hdlr =
        fullBox("hdlr", 0, 0, uint32s({0}) + "soun" + std::string(12, '\0') + std::string("SoundHandler", 13));
    const std::string dinf = box("dinf", fullBox("dref", 0, 0, uint32s({1}) + fullBox("url ", 0, 1, {})));

    const uint32_t count = static_cast<uint32_t>(frames);
    const uint64_t lastChunkFrames = frames - (chunks - 1) * kFramesAChunk;
    const std::string stsc = lastChunkFrames == kFramesAChunk || chunks == 1
        ? fullBox("stsc", 0, 0, uint32s({1, 1, uint32_t(std::min(frames, kFramesAChunk)), 1}))
        : fullBox("stsc", 0, 0,
                  uint32s({2, 1, uint32_t(kFramesAChunk), 1, uint32_t(chunks), uint32_t(lastChunkFrames), 1}));
    const std::string stbl = fullBox("stsd", 0, 0, uint32s({1}) + mp4aEntry(kAacFrameBytes))
        + fullBox("stts", 0, 0, uint32s({1, count, kAacFrameSamples})) + stsc
        + fullBox("stsz", 0, 0, uint32s({uint32_t(kAacFrameBytes), count}))
        + fullBox(co64 ? "co64" : "stco", 0, 0, uint32s({uint32_t(chunks)}), tail);
    const std::string minf = fullBox("smhd", 0, 0, uint32s({0})) + dinf + box("stbl", stbl, tail);
    const std::string trak = tkhd + box("mdia", mdhd + hdlr + box("minf", minf, tail), tail);
    return {box("moov", mvhd + box("trak", trak, tail), tail), chunks, entryBytes};
}

std::string mdatHeader(uint64_t dataBytes, bool wide)
{
    std::string out;
    if (wide) {
        out = uint32s({1}) + "mdat";
        appendBigEndian(out, 16 + dataBytes, 8);
    } else {
        out = uint32s({uint32_t(8 + dataBytes)}) + "mdat";
    }
    return out;
}

// ---- Monkey's Audio ------------------------------------------------------------------------

constexpr uint64_t kApeBlocksAFrame = 73728 * 4;  // as 3.95 and later use
constexpr uint64_t kApeFrameBytes = 720 * 1024;   // about 880 kbps, what lossless music takes
constexpr uint64_t kApeHeadBytes = 52 + 24;       // descriptor and header

void writeStamp(uint64_t number, char* out)
{
    std::memcpy(out, "frame ", 6);
    for (int i = 15; i >= 6; --i, number /= 10)
        out[i] = static_cast<char>('0' + number % 10);
}

}  // namespace

std::optional<SizedContainer> sizedContainerNamed(const std::string& name)
{
    if (name == "mp3")
        return SizedContainer::Mp3;
    if (name == "m4a")
        return SizedContainer::M4a;
    if (name == "m4a-end")
        return SizedContainer::M4aEnd;
    if (name == "ape")
        return SizedContainer::Ape;
    return std::nullopt;
}

const std::vector<std::string>& sizedContainerFormats(SizedContainer container)
{
    static const std::vector<std::string> mp3{"128MP3", "320MP3"};
    static const std::vector<std::string> mp4{"24AAC", "MV"};
    static const std::vector<std::string> ape{"APE"};
    switch (container) {
    case SizedContainer::Mp3:
        return mp3;
    case SizedContainer::M4a:
    case SizedContainer::M4aEnd:
        return mp4;
    case SizedContainer::Ape:
        break;
    }
    return ape;
}

std::optional<SizedMedia> SizedMedia::make(SizedContainer container, const std::string& format, uint64_t bytes)
{
    const auto& formats = sizedContainerFormats(container);
    if (bytes > kLargestSizedContainer || std::find(formats.begin(), formats.end(), format) == formats.end())
        return std::nullopt;
    switch (container) {
    case SizedContainer::Mp3:
        return mp3(format == "320MP3" ? 320 : 128, bytes);
    case SizedContainer::M4a:
    case SizedContainer::M4aEnd:
        return m4a(format == "MV", container == SizedContainer::M4aEnd, bytes);
    case SizedContainer::Ape:
        break;
    }
    return ape(bytes);
}

void SizedMedia::addLiteral(const std::string& text)
{
    if (text.empty())
        return;
    Piece piece;
    piece.start = size_;
    piece.bytes = text.size();
    piece.text = text;
    size_ += piece.bytes;
    pieces_.push_back(std::move(piece));
}

void SizedMedia::addFrames(uint64_t count, uint64_t frameBytes, const std::string& pattern, uint64_t stampAt)
{
    if (count == 0)
        return;
    Piece piece;
    piece.kind = Piece::Frames;
    piece.start = size_;
    piece.bytes = count * frameBytes;
    piece.text = pattern;
    piece.count = count;
    piece.frameBytes = frameBytes;
    piece.stampAt = stampAt;
    piece.firstNumber = framesSoFar_;
    framesSoFar_ += count;
    size_ += piece.bytes;
    pieces_.push_back(std::move(piece));
}

void SizedMedia::addTable(uint64_t count, int entryBytes, bool littleEndian, uint64_t first, uint64_t step)
{
    if (count == 0)
        return;
    Piece piece;
    piece.kind = Piece::Table;
    piece.start = size_;
    piece.bytes = count * entryBytes;
    piece.count = count;
    piece.entryBytes = entryBytes;
    piece.littleEndian = littleEndian;
    piece.first = first;
    piece.step = step;
    size_ += piece.bytes;
    pieces_.push_back(std::move(piece));
}

// offset is within the piece, and the range ends inside it.
void SizedMedia::readPiece(const Piece& piece, uint64_t offset, size_t length, char* out)
{
    if (piece.kind == Piece::Literal) {
        std::memcpy(out, piece.text.data() + offset, length);
        return;
    }
    if (piece.kind == Piece::Table) {
        while (length > 0) {
            const uint64_t entry = offset / piece.entryBytes;
            const uint64_t within = offset % piece.entryBytes;
            const uint64_t value = piece.first + entry * piece.step;
            std::string bytes;
            if (piece.littleEndian)
                appendLittleEndian(bytes, value, piece.entryBytes);
            else
                appendBigEndian(bytes, value, piece.entryBytes);
            const size_t take = std::min<uint64_t>(length, piece.entryBytes - within);
            std::memcpy(out, bytes.data() + within, take);
            out += take;
            offset += take;
            length -= take;
        }
        return;
    }
    while (length > 0) {
        const uint64_t frame = offset / piece.frameBytes;
        const uint64_t within = offset % piece.frameBytes;
        const size_t take = std::min<uint64_t>(length, piece.frameBytes - within);
        // The pattern, zeros after it, then the number where it overlaps the range.
        const size_t fromPattern =
            within < piece.text.size() ? std::min<uint64_t>(take, piece.text.size() - within) : 0;
        std::memcpy(out, piece.text.data() + within, fromPattern);
        std::memset(out + fromPattern, 0, take - fromPattern);
        const uint64_t stampEnd = std::min<uint64_t>(piece.stampAt + kStampBytes, piece.frameBytes);
        const uint64_t from = std::max(within, piece.stampAt);
        const uint64_t to = std::min<uint64_t>(within + take, stampEnd);
        if (from < to) {
            char stamp[kStampBytes];
            writeStamp(piece.firstNumber + frame, stamp);
            std::memcpy(out + (from - within), stamp + (from - piece.stampAt), to - from);
        }
        out += take;
        offset += take;
        length -= take;
    }
}

void SizedMedia::read(uint64_t offset, size_t length, char* out) const
{
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                  [](uint64_t at, const Piece& p) { return at < p.start; });
    --piece;  // the first piece starts at 0
    while (length > 0) {
        const uint64_t within = offset - piece->start;
        const size_t take = std::min<uint64_t>(length, piece->bytes - within);
        readPiece(*piece, within, take, out);
        out += take;
        offset += take;
        length -= take;
        ++piece;
    }
}

std::string SizedMedia::bytes(uint64_t offset, size_t length) const
{
    if (offset >= size_)
        return {};
    std::string out(std::min<uint64_t>(length, size_ - offset), '\0');
    read(offset, out.size(), out.data());
    return out;
}

SizedMedia SizedMedia::mp3(int kbps, uint64_t bytes)
{
    // Frames of 144 * bitrate / sample rate bytes rounded down, or one more with the padding bit.
    const uint64_t frameBytes = 144u * kbps * 1000 / kSampleRate;
    uint64_t frames = bytes / frameBytes;
    uint64_t padded = bytes - frames * frameBytes;
    if (frames == 0) {
        frames = 1;
        padded = 0;
    }
    padded = std::min(padded, frames);
    // 32 bytes of side information after the header, all zero: no main data, so both granules
    // of both channels decode to silence; the rest of the frame is ancillary data, which
    // decoders skip, and holds the frame's number.
    const int index = mp3BitrateIndex(kbps);
    SizedMedia media;
    media.addFrames(padded, frameBytes + 1, mp3FrameHeader(index, true) + std::string(32, '\0'), 36);
    media.addFrames(frames - padded, frameBytes, mp3FrameHeader(index, false) + std::string(32, '\0'), 36);
    return media;
}

SizedMedia SizedMedia::m4a(bool video, bool moovAtEnd, uint64_t bytes)
{
    const std::string ftyp = video ? box("ftyp", std::string("mp42") + uint32s({0}) + "isommp42")
                                   : box("ftyp", std::string("M4A ") + uint32s({0x200}) + "M4A isomiso2mp42");
    const bool wideMdat = bytes >= kFourGiB;
    const uint64_t mdatHead = wideMdat ? 16 : 8;
    // The movie for so many frames, with co64 when the last chunk would start past 4 GiB; the
    // data ends the file (moov first) or comes just before moov (moov at the end).
    auto movieFor = [&](uint64_t frames) {
        Movie short32 = movie(frames, false);
        const uint64_t lastChunkBytes = (frames - (short32.chunks - 1) * kFramesAChunk) * kAacFrameBytes;
        const uint64_t dataEnd = moovAtEnd ? bytes - std::min(bytes, short32.size()) : bytes;
        return dataEnd - std::min(dataEnd, lastChunkBytes) >= kFourGiB ? movie(frames, true) : short32;
    };
    auto needed = [&](uint64_t frames) {
        return ftyp.size() + 8 + movieFor(frames).size() + mdatHead + frames * kAacFrameBytes;
    };
    // The most frames that fit; the free box after ftyp takes the rest.
    uint64_t low = 1;
    uint64_t high = std::max<uint64_t>(1, bytes / kAacFrameBytes);
    while (low < high) {
        const uint64_t mid = low + (high - low + 1) / 2;
        if (needed(mid) <= bytes)
            low = mid;
        else
            high = mid - 1;
    }
    const uint64_t frames = low;
    const Movie moov = movieFor(frames);
    const uint64_t spare = bytes - std::min(bytes, needed(frames));
    const std::string free = box("free", std::string(spare, '\0'));
    const std::string mdat = mdatHeader(frames * kAacFrameBytes, wideMdat);
    SizedMedia media;
    if (moovAtEnd) {
        const uint64_t dataStart = ftyp.size() + free.size() + mdat.size();
        media.addLiteral(ftyp + free + mdat);
        media.addFrames(frames, kAacFrameBytes, aacFrame(), kAacStampAt);
        media.addLiteral(moov.head);
        media.addTable(moov.chunks, moov.entryBytes, false, dataStart, kFramesAChunk * kAacFrameBytes);
    } else {
        const uint64_t dataStart = ftyp.size() + free.size() + moov.size() + mdat.size();
        media.addLiteral(ftyp + free + moov.head);
        media.addTable(moov.chunks, moov.entryBytes, false, dataStart, kFramesAChunk * kAacFrameBytes);
        media.addLiteral(mdat);
        media.addFrames(frames, kAacFrameBytes, aacFrame(), kAacStampAt);
    }
    return media;
}

SizedMedia SizedMedia::ape(uint64_t bytes)
{
    // frames whole frames and a last one of at least the 16 bytes of a silent frame, each with
    // its 4-byte seek table entry.
    bytes = std::max<uint64_t>(bytes, kApeHeadBytes + 4 + 16);
    const uint64_t frames =
        std::max<uint64_t>(1, (bytes - kApeHeadBytes - 4 - 16 + kApeFrameBytes) / (kApeFrameBytes + 4));
    const uint64_t dataStart = kApeHeadBytes + 4 * frames;
    const uint64_t dataBytes = bytes - dataStart;
    const uint64_t lastBytes = dataBytes - (frames - 1) * kApeFrameBytes;
    const uint64_t lastBlocks =
        std::clamp<uint64_t>(lastBytes * kApeBlocksAFrame / kApeFrameBytes, 1, kApeBlocksAFrame);

    std::string head("MAC ");
    appendLittleEndian(head, 3990, 2);
    appendLittleEndian(head, 0, 2);
    appendLittleEndian(head, 52, 4);          // descriptor
    appendLittleEndian(head, 24, 4);          // header
    appendLittleEndian(head, 4 * frames, 4);  // seek table
    appendLittleEndian(head, 0, 4);           // no stored WAV header
    appendLittleEndian(head, dataBytes, 8);   // frame data, low and high 32 bits
    appendLittleEndian(head, 0, 4);           // terminating data
    head += std::string(16, '\0');            // MD5
    appendLittleEndian(head, 2000, 2);        // normal compression
    appendLittleEndian(head, 32, 2);          // no stored WAV header: the decoder makes one
    appendLittleEndian(head, kApeBlocksAFrame, 4);
    appendLittleEndian(head, lastBlocks, 4);
    appendLittleEndian(head, frames, 4);
    appendLittleEndian(head, 16, 2);  // bits a sample
    appendLittleEndian(head, 2, 2);   // channels
    appendLittleEndian(head, kSampleRate, 4);

    static const std::string wholeFrame = silentApeFrame(kApeBlocksAFrame);
    SizedMedia media;
    media.addLiteral(head);
    // Offsets of the frames from the file's start, in 32 bits as the format keeps them: past 4 GiB
    // they wrap.
    media.addTable(frames, 4, true, dataStart, kApeFrameBytes);
    media.addFrames(frames - 1, kApeFrameBytes, wholeFrame, 16);
    media.addFrames(1, lastBytes, silentApeFrame(static_cast<uint32_t>(lastBlocks)), 16);
    return media;
}

}  // namespace standin
