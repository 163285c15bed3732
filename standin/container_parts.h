// SPDX-License-Identifier: MIT
// The pieces both the catalogue's short tracks (audio_files.cpp) and the sized containers
// (sized_media.cpp) are written from: integers in either byte order, ISO Media boxes, the AAC
// decoder configuration, the MPEG audio bitrate table and the CRC of silence.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace standin::parts {

inline constexpr int kSampleRate = 44100;
inline constexpr int kAacFrameSamples = 1024;

// Bytes past the value's 8 (a 128-bit field of two 64-bit times) are zero.
inline void appendBigEndian(std::string& out, uint64_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(shift >= 64 ? '\0' : static_cast<char>((value >> shift) & 0xff));
}

inline void appendLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int shift = 0; shift < 8 * bytes; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

inline std::string uint32s(std::initializer_list<uint32_t> values)
{
    std::string out;
    for (uint32_t value : values)
        appendBigEndian(out, value, 4);
    return out;
}

// A box whose payload is followed by tailBytes more that the caller writes itself (a table
// too long to hold in memory): the size counts them.
inline std::string box(const char* type, const std::string& payload, uint64_t tailBytes = 0)
{
    std::string out;
    appendBigEndian(out, 8 + payload.size() + tailBytes, 4);
    out.append(type, 4);
    return out + payload;
}

// A box with a version byte and 24 bits of flags before its payload.
inline std::string fullBox(const char* type, int version, int flags, const std::string& payload, uint64_t tailBytes = 0)
{
    std::string head;
    appendBigEndian(head, static_cast<uint32_t>(version) << 24 | static_cast<uint32_t>(flags), 4);
    return box(type, head + payload, tailBytes);
}

// The unity transformation of mvhd and tkhd.
inline std::string unityMatrix()
{
    return uint32s({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000});
}

// The decoder configuration of an mp4a entry: MPEG-4 audio, AAC-LC (object type 2), 44.1 kHz
// (index 4), one channel, the AudioSpecificConfig being 00010 0100 0001 000 in bits; frames of
// frameBytes each.
inline std::string esds(uint32_t frameBytes)
{
    const uint32_t bitsPerSecond = static_cast<uint32_t>(uint64_t(frameBytes) * 8 * kSampleRate / kAacFrameSamples);
    auto descriptor = [](int tag, const std::string& payload) {
        return std::string(1, static_cast<char>(tag)) + static_cast<char>(payload.size()) + payload;
    };
    std::string config;
    config.push_back(0x40);  // object type: ISO/IEC 14496-3 audio
    config.push_back(0x15);  // stream type audio (5 << 2), reserved bit set
    appendBigEndian(config, frameBytes, 3);
    config += uint32s({bitsPerSecond, bitsPerSecond});
    config += descriptor(0x05, std::string("\x12\x08", 2));
    const std::string elementary = std::string("\0\1\0", 3) + descriptor(0x04, config) + descriptor(0x06, "\x02");
    return fullBox("esds", 0, 0, descriptor(0x03, elementary));
}

// The sample entry of a mono 16-bit 44.1 kHz AAC track.
inline std::string mp4aEntry(uint32_t frameBytes)
{
    std::string entry(6, '\0');
    appendBigEndian(entry, 1, 2);                            // data reference index
    entry += std::string(8, '\0');                           // version, revision, vendor
    appendBigEndian(entry, 1, 2);                            // channels
    appendBigEndian(entry, 16, 2);                           // bits a sample
    entry += std::string(4, '\0');                           // compression id, packet size
    appendBigEndian(entry, uint32_t(kSampleRate) << 16, 4);  // 16.16 fixed point
    return box("mp4a", entry + esds(frameBytes));
}

// The index of an MPEG-1 Layer III bitrate in kbps in the frame header, or -1.
inline int mp3BitrateIndex(int kbps)
{
    static constexpr std::array<int, 15> kRates{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const auto found = std::find(kRates.begin() + 1, kRates.end(), kbps);
    return found == kRates.end() ? -1 : static_cast<int>(found - kRates.begin());
}

// The four header bytes of an MPEG-1 Layer III frame: sync, MPEG-1, Layer III, no CRC;
// bitrate, 44.1 kHz, padding; joint stereo, original.
inline std::string mp3FrameHeader(int bitrateIndex, bool padded)
{
    return {'\xff', '\xfb', static_cast<char>(bitrateIndex << 4 | (padded ? 0x02 : 0)), '\x44'};
}

// The CRC-32 of zip and PNG over count zero bytes.
inline uint32_t crc32OfZeros(uint64_t count)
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
    for (uint64_t i = 0; i < count; ++i)
        crc = table[crc & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// A Monkey's Audio frame of blocks silent 16-bit stereo sample pairs: its CRC (that of the
// decoded samples, shifted right once), with the top bit set to say special codes follow; the
// code 3 (left and right silent), so nothing is range coded; then what the range coder flushes
// when it coded nothing. 32-bit words, stored little-endian.
inline std::string silentApeFrame(uint32_t blocks)
{
    const uint32_t crc = crc32OfZeros(uint64_t(blocks) * 4) >> 1;
    std::string frame;
    appendLittleEndian(frame, crc | 0x80000000u, 4);
    appendLittleEndian(frame, 3, 4);
    appendLittleEndian(frame, 0x00010000, 4);
    appendLittleEndian(frame, 0, 4);
    return frame;
}

}  // namespace standin::parts
