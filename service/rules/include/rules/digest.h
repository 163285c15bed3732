// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <cstdint>

namespace rules {

// A 64-bit digest of the bytes, the same on every system: FNV-1a with a final mix (the
// splitmix64 finaliser), well spread over 64 bits for texts that differ in a byte or two.
// Where a run keeps only the identity of many texts (songs, file names), a digest costs 8
// bytes each; two texts taken for one has a chance of about one in 2^64 / (texts kept).
std::uint64_t digest64(const QByteArray& bytes);

}  // namespace rules
