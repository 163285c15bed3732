// SPDX-License-Identifier: MIT
#pragma once

// The MP4 side of the tags: the header of an atom, and a held 'moov' atom rewritten so that
// its user data carries new metadata, with the chunk offsets behind it moved by the change.
// Every walk is bounded: the moov's size (kMoovMax), the depth of its atoms and their count.

#include <QByteArray>
#include <QString>

#include <cstring>
#include <vector>

namespace service::mp4 {

// The unsigned number the length bytes give, most significant first (at most 8).
quint64 bigEndian(const char* bytes, int length);

inline constexpr qint64 kMoovMax = 8 * 1024 * 1024;
inline constexpr int kMaxDepth = 32;
inline constexpr int kMaxAtoms = 100000;

// An atom's four-letter type, held in place (a moov may hold 100,000 atoms).
struct AtomType {
    char letters[4] = {};
    bool operator==(const char* type) const { return std::memcmp(letters, type, 4) == 0; }
};

struct AtomHeader {
    qint64 size = 0;  // the whole atom, header included; 0 for one that runs to the end of the file
    int length = 0;   // of the header: 8, or 16 with a 64-bit size
    AtomType type;
};

// The header these bytes start with: 8 bytes, or 16 when the size field is 1. Nothing when
// fewer bytes than that are given (need says how many), or when the size is below the header
// (a broken atom: `broken` is set).
struct HeaderRead {
    bool whole = false;
    bool broken = false;
    int need = 8;
    AtomHeader header;
};
HeaderRead readHeader(const char* bytes, qint64 available);

// The new moov in pieces to write in order (some are slices of the held atom, which must stay
// as it is until they are written), and how much longer it is than the served one; or why it
// is kept as served. Chunk offsets at or past movedFrom (the served moov's end, when the media
// data follows it) are moved by that change in the held atom itself.
struct MoovRewrite {
    QString refused;
    std::vector<QByteArray> pieces;
    qint64 delta = 0;
};
MoovRewrite rewriteMoov(QByteArray& moov, const QByteArray& meta, qint64 movedFrom);

}  // namespace service::mp4
