// SPDX-License-Identifier: MIT
#include "rules/digest.h"

namespace rules {

// Xors each byte in before multiplying, so the order of bytes counts, then shifts and multiplies
// to spread the result.
std::uint64_t digest64(const QByteArray& bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char byte : bytes) {
        // Without the cast a negative char would sign-extend and flip the upper 56 bits too.
        h ^= std::uint8_t(byte);
        h *= 0x100000001b3ull;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h;
}

}  // namespace rules
