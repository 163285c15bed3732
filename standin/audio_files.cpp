// SPDX-License-Identifier: MIT
// Silent tracks written byte by byte: no encoder, no outside tool, the same bytes on every run.

#include "standin/audio_files.h"

#include "container_parts.h"
#include "standin/media_bytes.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <cstdint>

namespace standin {

namespace {

using namespace parts;

// One raw AAC-LC frame of silence for one channel: a single channel element (id 0, tag 0),
// global gain 160, a long window with no scale factor bands (max_sfb 0), so every spectral
// value is zero; no pulse, TNS or gain control data; then the end element and byte padding.
constexpr std::array<unsigned char, 4> kSilentAacFrame{0x01, 0x40, 0x20, 0x07};

std::string sampleTable(int frames, uint32_t mediaOffset)
{
    const uint32_t count = static_cast<uint32_t>(frames);
    return box("stbl",
               fullBox("stsd", 0, 0, uint32s({1}) + mp4aEntry(kSilentAacFrame.size()))
                   + fullBox("stts", 0, 0, uint32s({1, count, kAacFrameSamples}))
                   + fullBox("stsc", 0, 0, uint32s({1, 1, count, 1}))
                   + fullBox("stsz", 0, 0, uint32s({kSilentAacFrame.size(), count}))
                   + fullBox("stco", 0, 0, uint32s({1, mediaOffset})));
}

std::string movie(int frames, uint32_t mediaOffset)
{
    const uint32_t duration = static_cast<uint32_t>(frames) * kAacFrameSamples;
    const std::string mvhd =
        fullBox("mvhd", 0, 0,
                uint32s({0, 0, kSampleRate, duration, 0x10000}) + std::string("\x01\0", 2) + std::string(10, '\0')
                    + unityMatrix() + std::string(24, '\0') + uint32s({2}));
    const std::string tkhd = fullBox("tkhd", 0, 3,
                                     uint32s({0, 0, 1, 0, duration, 0, 0}) + std::string(4, '\0')
                                         + std::string("\x01\0\0\0", 4) + unityMatrix() + uint32s({0, 0}));
    std::string language;
    appendBigEndian(language, 0x55c4, 2);  // "und", five bits a letter
    const std::string mdhd =
        fullBox("mdhd", 0, 0, uint32s({0, 0, kSampleRate, duration}) + language + std::string(2, '\0'));
    const std::string hdlr =
        fullBox("hdlr", 0, 0, uint32s({0}) + "soun" + std::string(12, '\0') + std::string("SoundHandler", 13));
    const std::string dinf = box("dinf", fullBox("dref", 0, 0, uint32s({1}) + fullBox("url ", 0, 1, {})));
    const std::string minf = box("minf", fullBox("smhd", 0, 0, uint32s({0})) + dinf + sampleTable(frames, mediaOffset));
    return box("moov", mvhd + box("trak", tkhd + box("mdia", mdhd + hdlr + minf)));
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
        const size_t start = out.size();
        out += mp3FrameHeader(index, padded);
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

    const std::string frame = silentApeFrame(static_cast<uint32_t>(blocks));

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
