// SPDX-License-Identifier: MIT
// Silent tracks written byte by byte: no encoder, no outside tool, the same bytes on every run.

#include "audio_files.h"

#include "media_bytes.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <cstdint>

namespace standin {

namespace {

constexpr int kSampleRate = 44100;

void appendBigEndian(std::string& out, uint64_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void appendLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int shift = 0; shift < 8 * bytes; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// ---- MPEG-1 Layer III ----------------------------------------------------------------------

int mp3BitrateIndex(int kbps)
{
    static constexpr std::array<int, 15> kRates{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const auto found = std::find(kRates.begin() + 1, kRates.end(), kbps);
    return found == kRates.end() ? -1 : static_cast<int>(found - kRates.begin());
}

// ---- ISO Media (MP4) -----------------------------------------------------------------------

std::string box(const char* type, const std::string& payload)
{
    std::string out;
    appendBigEndian(out, 8 + payload.size(), 4);
    out.append(type, 4);
    return out + payload;
}

// A box with a version byte and 24 bits of flags before its payload.
std::string fullBox(const char* type, int flags, const std::string& payload)
{
    std::string head;
    appendBigEndian(head, static_cast<uint32_t>(flags), 4);
    return box(type, head + payload);
}

std::string uint32s(std::initializer_list<uint32_t> values)
{
    std::string out;
    for (uint32_t value : values)
        appendBigEndian(out, value, 4);
    return out;
}

// The unity transformation of mvhd and tkhd.
std::string unityMatrix()
{
    return uint32s({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000});
}

// One raw AAC-LC frame of silence for one channel: a single channel element (id 0, tag 0),
// global gain 160, a long window with no scale factor bands (max_sfb 0), so every spectral
// value is zero; no pulse, TNS or gain control data; then the end element and byte padding.
constexpr std::array<unsigned char, 4> kSilentAacFrame{0x01, 0x40, 0x20, 0x07};
constexpr int kAacFrameSamples = 1024;

// The decoder configuration: MPEG-4 audio, AAC-LC (object type 2), 44.1 kHz (index 4), one
// channel, the AudioSpecificConfig being 00010 0100 0001 000 in bits.
std::string esds()
{
    const uint32_t bitsPerSecond = kSilentAacFrame.size() * 8 * kSampleRate / kAacFrameSamples;
    auto descriptor = [](int tag, const std::string& payload) {
        return std::string(1, static_cast<char>(tag)) + static_cast<char>(payload.size()) + payload;
    };
    std::string config;
    config.push_back(0x40);  // object type: ISO/IEC 14496-3 audio
    config.push_back(0x15);  // stream type audio (5 << 2), reserved bit set
    appendBigEndian(config, kSilentAacFrame.size(), 3);
    config += uint32s({bitsPerSecond, bitsPerSecond});
    config += descriptor(0x05, std::string("\x12\x08", 2));
    const std::string elementary = std::string("\0\1\0", 3) + descriptor(0x04, config) + descriptor(0x06, "\x02");
    return fullBox("esds", 0, descriptor(0x03, elementary));
}

std::string sampleTable(int frames, uint32_t mediaOffset)
{
    std::string entry(6, '\0');
    appendBigEndian(entry, 1, 2);                            // data reference index
    entry += std::string(8, '\0');                           // version, revision, vendor
    appendBigEndian(entry, 1, 2);                            // channels
    appendBigEndian(entry, 16, 2);                           // bits a sample
    entry += std::string(4, '\0');                           // compression id, packet size
    appendBigEndian(entry, uint32_t(kSampleRate) << 16, 4);  // 16.16 fixed point
    entry += esds();
    const uint32_t count = static_cast<uint32_t>(frames);
    return box("stbl",
               fullBox("stsd", 0, uint32s({1}) + box("mp4a", entry))
                   + fullBox("stts", 0, uint32s({1, count, kAacFrameSamples}))
                   + fullBox("stsc", 0, uint32s({1, 1, count, 1}))
                   + fullBox("stsz", 0, uint32s({kSilentAacFrame.size(), count}))
                   + fullBox("stco", 0, uint32s({1, mediaOffset})));
}

std::string movie(int frames, uint32_t mediaOffset)
{
    const uint32_t duration = static_cast<uint32_t>(frames) * kAacFrameSamples;
    const std::string mvhd =
        fullBox("mvhd", 0,
                uint32s({0, 0, kSampleRate, duration, 0x10000}) + std::string("\x01\0", 2) + std::string(10, '\0')
                    + unityMatrix() + std::string(24, '\0') + uint32s({2}));
    const std::string tkhd = fullBox("tkhd", 3,
                                     uint32s({0, 0, 1, 0, duration, 0, 0}) + std::string(4, '\0')
                                         + std::string("\x01\0\0\0", 4) + unityMatrix() + uint32s({0, 0}));
    std::string language;
    appendBigEndian(language, 0x55c4, 2);  // "und", five bits a letter
    const std::string mdhd =
        fullBox("mdhd", 0, uint32s({0, 0, kSampleRate, duration}) + language + std::string(2, '\0'));
    const std::string hdlr =
        fullBox("hdlr", 0, uint32s({0}) + "soun" + std::string(12, '\0') + std::string("SoundHandler", 13));
    const std::string dinf = box("dinf", fullBox("dref", 0, uint32s({1}) + fullBox("url ", 1, {})));
    const std::string minf = box("minf", fullBox("smhd", 0, uint32s({0})) + dinf + sampleTable(frames, mediaOffset));
    return box("moov", mvhd + box("trak", tkhd + box("mdia", mdhd + hdlr + minf)));
}

// ---- Monkey's Audio ------------------------------------------------------------------------

// The CRC-32 of zip and PNG over count zero bytes.
uint32_t crc32OfZeros(size_t count)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < count; ++i)
        crc = table[crc & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

}  // namespace

std::string silentMp3(int kbps, int frames, const std::string& mark)
{
    const int index = mp3BitrateIndex(kbps);
    if (index < 0 || frames <= 0)
        return {};
    // A frame is 144 * bitrate / sample rate bytes, rounded down; the padding byte goes to just
    // enough frames that the stream keeps its nominal bitrate.
    const int numerator = 144 * kbps * 1000;
    std::string safeMark = mark;
    std::replace(safeMark.begin(), safeMark.end(), '\xff', '?');  // no byte may look like a frame sync
    std::string out;
    int carry = 0;
    for (int frame = 0; frame < frames; ++frame) {
        carry += numerator % kSampleRate;
        const bool padded = carry >= kSampleRate;
        if (padded)
            carry -= kSampleRate;
        const size_t length = numerator / kSampleRate + (padded ? 1 : 0);
        // Sync, MPEG-1, Layer III, no CRC; bitrate, 44.1 kHz, padding; joint stereo, original.
        const size_t start = out.size();
        out.push_back('\xff');
        out.push_back('\xfb');
        out.push_back(static_cast<char>(index << 4 | (padded ? 0x02 : 0)));
        out.push_back('\x44');
        // 32 bytes of side information, all zero: no main data, so both granules of both
        // channels decode to silence. The rest of the frame is ancillary data, which decoders
        // skip; the first frame carries the mark there.
        out.resize(start + length, '\0');
        if (frame == 0) {
            const size_t marked = std::min(safeMark.size(), length - 36);
            out.replace(start + 36, marked, safeMark, 0, marked);
        }
    }
    return out;
}

std::string silentMp4(Mp4Kind kind, int frames, const std::string& mark)
{
    if (frames <= 0)
        return {};
    const std::string ftyp = kind == Mp4Kind::Audio
        ? box("ftyp", std::string("M4A ") + uint32s({0x200}) + "M4A isomiso2mp42")
        : box("ftyp", std::string("mp42") + uint32s({0}) + "isommp42");
    // Free space is skipped by every reader: the place for the mark.
    const std::string free = box("free", mark);
    std::string media;
    for (int frame = 0; frame < frames; ++frame)
        media.append(reinterpret_cast<const char*>(kSilentAacFrame.data()), kSilentAacFrame.size());
    // The chunk offset does not change the size of moov, so a first pass with 0 measures it.
    const size_t mediaOffset = ftyp.size() + movie(frames, 0).size() + free.size() + 8;
    return ftyp + movie(frames, static_cast<uint32_t>(mediaOffset)) + free + box("mdat", media);
}

std::string silentApe(int blocks)
{
    constexpr int kVersion = 3990;
    constexpr int kChannels = 2;
    constexpr int kBits = 16;
    constexpr uint32_t kDescriptorBytes = 52;
    constexpr uint32_t kHeaderBytes = 24;
    constexpr uint32_t kSeekTableBytes = 4;  // one frame
    if (blocks <= 0 || blocks > 73728 * 4)
        return {};

    // The frame: its CRC (that of the decoded 16-bit samples, shifted right once), with the top
    // bit set to say special codes follow; the code 3 (left and right silent), so nothing is
    // range coded; then what the range coder flushes when it coded nothing. 32-bit words, stored
    // little-endian.
    const uint32_t crc = crc32OfZeros(size_t(blocks) * kChannels * (kBits / 8)) >> 1;
    std::string frame;
    appendLittleEndian(frame, crc | 0x80000000u, 4);
    appendLittleEndian(frame, 3, 4);
    appendLittleEndian(frame, 0x00010000, 4);
    appendLittleEndian(frame, 0, 4);

    std::string header;
    appendLittleEndian(header, 2000, 2);       // normal compression
    appendLittleEndian(header, 32, 2);         // no stored WAV header: the decoder makes one
    appendLittleEndian(header, 73728 * 4, 4);  // blocks a frame, as 3.95 and later use
    appendLittleEndian(header, blocks, 4);     // blocks in the final frame
    appendLittleEndian(header, 1, 4);          // frames
    appendLittleEndian(header, kBits, 2);
    appendLittleEndian(header, kChannels, 2);
    appendLittleEndian(header, kSampleRate, 4);

    std::string seekTable;
    appendLittleEndian(seekTable, kDescriptorBytes + kHeaderBytes + kSeekTableBytes, 4);

    // The file's MD5 covers the stored WAV header (none), the frame data, the terminating data
    // (none), the header and the seek table, in that order.
    const QByteArray md5 =
        QCryptographicHash::hash(QByteArray::fromStdString(frame + header + seekTable), QCryptographicHash::Md5);

    std::string descriptor("MAC ");
    appendLittleEndian(descriptor, kVersion, 2);
    appendLittleEndian(descriptor, 0, 2);
    for (uint32_t field : {kDescriptorBytes, kHeaderBytes, kSeekTableBytes, 0u, uint32_t(frame.size()), 0u, 0u})
        appendLittleEndian(descriptor, field, 4);
    descriptor += md5.toStdString();
    return descriptor + header + seekTable + frame;
}

std::string songAudio(const std::string& mid, const std::string& format)
{
    const uint64_t seed = standin_detail::fnv1a(mid + "/" + format);
    const std::string mark = "song-downloader stand-in " + mid + " " + format;
    // About 26 ms an MP3 frame, 23 ms an AAC frame: 1 to 2 seconds each.
    if (format == "128MP3" || format == "320MP3")
        return silentMp3(format == "128MP3" ? 128 : 320, 38 + int(seed % 39), mark);
    if (format == "24AAC" || format == "MV")
        return silentMp4(format == "MV" ? Mp4Kind::Video : Mp4Kind::Audio, 43 + int(seed % 44), mark);
    if (format == "APE")
        return silentApe(kSampleRate + int(seed % (kSampleRate + 1)));
    return {};
}

}  // namespace standin
