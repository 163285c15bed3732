// SPDX-License-Identifier: MIT
// Media bytes the stand-in serves, computable by anyone who includes this header.
#pragma once

#include <cstdint>
#include <string>

namespace standin_detail {

// FNV-1a: stable across platforms and runs, unlike std::hash.
inline uint64_t fnv1a(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// splitmix64 step: cheap, deterministic and well spread.
inline uint64_t nextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace standin_detail

// Raw media of the fault songs and the raw listener (a catalogue song's GET /media/MID/FMT
// answers songAudio of audio_files.h): 4096..64095 bytes, fixed by (mid, fmt) alone.
inline std::string mediaBytes(const std::string& mid, const std::string& fmt)
{
    uint64_t state = standin_detail::fnv1a(mid + "/" + fmt);
    const size_t length = 4096 + static_cast<size_t>(state % 60000);
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; i += 8) {
        uint64_t word = standin_detail::nextRandom(state);
        for (size_t k = 0; k < 8 && i + k < length; ++k)
            bytes[i + k] = static_cast<char>((word >> (8 * k)) & 0xff);
    }
    return bytes;
}

// The second version of a media body, for the faults whose file changes during a transfer:
// other bytes, and a few more of them.
inline std::string changedMediaBytes(const std::string& body)
{
    return std::string(body.rbegin(), body.rend()) + "changed";
}

// A second version of the same length: nothing but a validator can tell a part of it from a
// part of the first.
inline std::string rewrittenMediaBytes(const std::string& body)
{
    return std::string(body.rbegin(), body.rend());
}

// Byte i of GET /media/size/N (the same for every N).
inline char sizedPatternByte(uint64_t i)
{
    return static_cast<char>((i * 131 + 17) & 0xff);
}
