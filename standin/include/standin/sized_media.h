// SPDX-License-Identifier: MIT
// Media of any size in real containers, for measuring and testing tag writing on large
// tracks: MPEG audio, M4A with moov before or after mdat, and Monkey's Audio, each made of
// one frame repeated. Any byte range is computed by itself (the frames, the chunk offset
// table, the seek table), so a body of many GiB never sits in memory; what is held is the
// container's head and the start of its frame, a few KiB.
//
// Sizes:
//   mp3      MPEG-1 Layer III, 44.1 kHz joint stereo, at 128 or 320 kbps (format 128MP3 or
//            320MP3), no tag. Every frame is whole: the first ones carry the padding byte, as
//            many as the size needs. Exact for sizes of at least 173,472 bytes (128 kbps) or
//            1,088,892 bytes (320 kbps); below that rounded down to whole frames, one at least.
//   m4a      ftyp (brand M4A for 24AAC, mp42 for MV), free, moov, mdat; m4a-end: ftyp, free,
//            mdat, moov. One mono 44.1 kHz AAC-LC track of 512-byte frames (silence, the rest
//            of each frame fill elements), one chunk a 64 KiB, stco or co64 when a chunk offset
//            passes 4 GiB, a 64-bit mdat size when the body is 4 GiB or more. The free box takes
//            what whole frames leave over, so any size of at least about 1.3 KB is exact.
//   ape      Monkey's Audio 3.99, 16-bit stereo 44.1 kHz: descriptor, header, seek table, then
//            frames of 720 KiB (the last takes the rest), each beginning with the code of a
//            silent frame. The MD5 is left zero (it would need the whole body). Exact from 96
//            bytes.
// Each frame carries "frame NNNNNNNNNN" (its number) where decoders skip bytes, so no two
// slices of a body look alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

enum class SizedContainer { Mp3, M4a, M4aEnd, Ape };

// "mp3", "m4a", "m4a-end" or "ape".
std::optional<SizedContainer> sizedContainerNamed(const std::string& name);
// The formats the service offers it in, in the service's order.
const std::vector<std::string>& sizedContainerFormats(SizedContainer container);

// Larger sizes are not offered (M4A counts its frames in 32 bits).
inline constexpr uint64_t kLargestSizedContainer = uint64_t(1) << 40;

class SizedMedia {
public:
    // Nothing when the container does not come in that format or bytes passes the largest.
    static std::optional<SizedMedia> make(SizedContainer container, const std::string& format, uint64_t bytes);

    uint64_t size() const { return size_; }
    // Writes the bytes [offset, offset + length) to out; they must lie inside the body.
    void read(uint64_t offset, size_t length, char* out) const;
    // The bytes [offset, offset + length), cut at the end of the body.
    std::string bytes(uint64_t offset, size_t length) const;

private:
    struct Piece {
        enum Kind { Literal, Frames, Table } kind = Literal;
        uint64_t start = 0;  // in the body
        uint64_t bytes = 0;
        std::string text;  // Literal: the bytes; Frames: the start of every frame (the rest zero)
        // Frames: count frames of frameBytes, numbered from firstNumber, the number written at
        // stampAt. Table: count entries of entryBytes, first + i * step, big- or little-endian.
        uint64_t count = 0;
        uint64_t frameBytes = 0;
        uint64_t stampAt = 0;
        uint64_t firstNumber = 0;
        int entryBytes = 0;
        bool littleEndian = false;
        uint64_t first = 0;
        uint64_t step = 0;
    };

    void addLiteral(const std::string& text);
    void addFrames(uint64_t count, uint64_t frameBytes, const std::string& pattern, uint64_t stampAt);
    void addTable(uint64_t count, int entryBytes, bool littleEndian, uint64_t first, uint64_t step);
    static void readPiece(const Piece& piece, uint64_t offset, size_t length, char* out);

    static SizedMedia mp3(int kbps, uint64_t bytes);
    static SizedMedia m4a(bool video, bool moovAtEnd, uint64_t bytes);
    static SizedMedia ape(uint64_t bytes);

    std::vector<Piece> pieces_;
    uint64_t size_ = 0;
    uint64_t framesSoFar_ = 0;
};

}  // namespace standin
