// SPDX-License-Identifier: MIT
#include "mp4_moov.h"

#include <cstring>
#include <limits>

namespace service::mp4 {

// Rebuilds a held moov atom around new metadata, reusing the bytes it keeps instead of copying
// them. rewriteMoov first walks the atom tree through children and readHeader, noting where each
// chunk offset table lies, then lists the top-level atoms as slices with fresh udta and moov
// headers. Only then is the change in length known, and the noted tables are patched by it. Every
// refusal comes before the first write into the held bytes, so a refused moov still holds what was
// served.
quint64 bigEndian(const char* bytes, int length)
{
    quint64 value = 0;
    // Without the cast a byte of 0x80 or more would be negative where char is signed, and would
    // set all the higher bits. The bytes 00 00 01 2C give 1 * 256 + 44 = 300.
    for (int i = 0; i < length; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

namespace {

using uchar = unsigned char;

void putBigEndian(char* bytes, quint64 value, int length)
{
    // Fills from the last byte back; bits that do not fit in length bytes are lost silently, so
    // the range has to be checked elsewhere.
    for (int i = length - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
}

QByteArray header32(const char* type, qint64 size)
{
    QByteArray header(8, '\0');
    putBigEndian(header.data(), quint64(size), 4);
    std::memcpy(header.data() + 4, type, 4);
    return header;
}

// An atom inside the held moov: where it starts, its header and where it ends.
struct Atom {
    qint64 start = 0;
    AtomHeader header;
    qint64 end() const { return start + header.size; }
    qint64 payload() const { return start + header.length; }
};

// The atoms whose children hold the chunk offset tables.
bool holdsTables(const AtomType& type)
{
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl";
}

// The children of [from, to) in the held bytes, each inside it; false when one is broken.
bool children(const QByteArray& bytes, qint64 from, qint64 to, std::vector<Atom>& out, int& atoms)
{
    // An accepted size is at least the header's 8 bytes, so the loop advances and ends. The count
    // is raised last in the test: it passes kMaxAtoms only when the limit itself was the reason.
    for (qint64 at = from; at < to;) {
        const HeaderRead read = readHeader(bytes.constData() + at, to - at);
        // Inside a moov a size of 0 (to the end) is not allowed.
        if (!read.whole || read.header.size == 0 || read.header.size > to - at || ++atoms > kMaxAtoms)
            return false;
        out.push_back({at, read.header});
        at += read.header.size;
    }
    return true;
}

struct OffsetTable {
    qint64 entries = 0;  // where the first entry is in the held bytes
    qint64 count = 0;
    int width = 4;  // stco: 4, co64: 8
};

}  // namespace

HeaderRead readHeader(const char* bytes, qint64 available)
{
    HeaderRead read;
    if (available < 8)
        return read;
    std::memcpy(read.header.type.letters, bytes + 4, 4);
    const quint64 size = bigEndian(bytes, 4);
    read.header.length = 8;
    read.header.size = qint64(size);
    if (size == 1) {
        read.need = 16;
        if (available < 16)
            return read;
        const quint64 large = bigEndian(bytes + 8, 8);
        read.header.length = 16;
        // A size too large for a signed number becomes -1, which the test below marks as broken.
        read.header.size = large > quint64(std::numeric_limits<qint64>::max()) ? -1 : qint64(large);
    }
    read.whole = true;
    read.broken = read.header.size != 0 && read.header.size < read.header.length;
    if (read.broken)
        read.whole = false;
    return read;
}

MoovRewrite rewriteMoov(QByteArray& moov, const QByteArray& meta, qint64 movedFrom)
{
    MoovRewrite rewrite;
    // Unshared from here on: the pieces below are slices of these very bytes, patched in place.
    char* const raw = moov.data();
    const auto refuse = [&rewrite](const QString& why) {
        rewrite.refused = why;
        rewrite.pieces.clear();
        return rewrite;
    };
    const HeaderRead top = readHeader(moov.constData(), moov.size());
    if (!top.whole || top.header.size != moov.size())
        return refuse(QStringLiteral("its moov atom is broken"));

    // Walk down to the chunk offset tables, no deeper than kMaxDepth, over at most kMaxAtoms atoms.
    int atoms = 0;
    std::vector<OffsetTable> tables;
    std::vector<Atom> level;
    bool fragmented = false;
    std::vector<std::pair<Atom, int>> open{{{0, top.header}, 0}};
    while (!open.empty()) {
        // Copied, not referenced: pop_back destroys the entry, and a later push_back may move the
        // stack.
        const auto [parent, depth] = open.back();
        open.pop_back();
        if (depth >= kMaxDepth)
            return refuse(QStringLiteral("its moov atom nests deeper than %1 levels").arg(kMaxDepth));
        level.clear();
        if (!children(moov, parent.payload(), parent.end(), level, atoms))
            return refuse(atoms > kMaxAtoms ? QStringLiteral("its moov atom holds more than %1 atoms").arg(kMaxAtoms)
                                            : QStringLiteral("its moov atom is broken"));
        for (const Atom& child : level) {
            const AtomType& type = child.header.type;
            if (holdsTables(type)) {
                open.push_back({child, depth + 1});
            } else if (type == "mvex") {
                // Not refused yet: this matters only if a chunk offset has to move.
                fragmented = true;
            } else if (type == "stco" || type == "co64") {
                const int width = type == "stco" ? 4 : 8;
                // Version and flags (4 bytes) and the count (4) precede the entries: a 24-byte
                // stco has a payload of 16, room for (16 - 8) / 4 = 2 offsets.
                const qint64 payload = child.end() - child.payload();
                if (payload < 8)
                    return refuse(QStringLiteral("its moov atom is broken"));
                const qint64 count = qint64(bigEndian(moov.constData() + child.payload() + 4, 4));
                if (count > (payload - 8) / width)
                    return refuse(QStringLiteral("a chunk offset table runs past its atom"));
                tables.push_back({child.payload() + 8, count, width});
            }
        }
    }

    // The moov's own children: every user data atom loses its metadata; the first takes ours.
    std::vector<Atom> topLevel;
    atoms = 0;
    // The result is not tested: the walk above already went through this same range without a
    // failure.
    children(moov, top.header.length, moov.size(), topLevel, atoms);
    std::vector<QByteArray> body;
    bool placed = false;
    for (const Atom& child : topLevel) {
        if (child.header.type != "udta") {
            body.push_back(QByteArray::fromRawData(moov.constData() + child.start, qsizetype(child.header.size)));
            continue;
        }
        std::vector<Atom> inside;
        int count = 0;
        if (!children(moov, child.payload(), child.end(), inside, count))
            return refuse(QStringLiteral("its user data atom is broken"));
        std::vector<QByteArray> kept;
        // Starts with the new header. A udta holding an old meta of 100 and another atom of 20 was
        // 128 long; with a new meta of 60 it becomes 8 + 20 + 60 = 88, a change of -40.
        qint64 size = 8;
        for (const Atom& item : inside) {
            if (item.header.type == "meta")
                continue;
            kept.push_back(QByteArray::fromRawData(moov.constData() + item.start, qsizetype(item.header.size)));
            size += item.header.size;
        }
        if (!placed)
            size += meta.size();
        body.push_back(header32("udta", size));
        for (QByteArray& piece : kept)
            body.push_back(std::move(piece));
        if (!placed)
            body.push_back(meta);
        placed = true;
    }
    if (!placed) {
        body.push_back(header32("udta", 8 + meta.size()));
        body.push_back(meta);
    }
    // The new moov header takes 8 bytes even if the served one took 16; that difference is part of
    // delta too.
    qint64 size = 8;
    for (const QByteArray& piece : body)
        size += piece.size();
    if (size > 0xffffffffLL)
        return refuse(QStringLiteral("its moov atom would grow past 4 GiB"));
    rewrite.delta = size - moov.size();

    // The media data behind the moov moves by delta: so do the offsets that point at it.
    if (rewrite.delta != 0) {
        // This pass only checks and the next one writes: in a single pass, a refusal at a late
        // entry would leave earlier ones already moved.
        for (const OffsetTable& table : tables) {
            for (qint64 i = 0; i < table.count; ++i) {
                const char* entry = moov.constData() + table.entries + i * table.width;
                const qint64 offset = qint64(bigEndian(entry, table.width));
                if (offset < movedFrom)
                    continue;
                if (fragmented)
                    return refuse(QStringLiteral("it is a fragmented MP4 whose data would move"));
                // A 32-bit entry of 4294967290 moved by 10 would pass 4294967295, and its top bits
                // would be lost in writing.
                const qint64 moved = offset + rewrite.delta;
                if (moved < 0 || (table.width == 4 && moved > 0xffffffffLL))
                    return refuse(QStringLiteral("a chunk offset would not fit its table"));
            }
        }
        // The slices in body view these same bytes, so they carry the patched offsets. With
        // movedFrom 5000 and delta -40, an entry of 5048 becomes 5008 and one of 4000 stays.
        for (const OffsetTable& table : tables) {
            for (qint64 i = 0; i < table.count; ++i) {
                char* entry = raw + table.entries + i * table.width;
                const qint64 offset = qint64(bigEndian(entry, table.width));
                if (offset >= movedFrom)
                    putBigEndian(entry, quint64(offset + rewrite.delta), table.width);
            }
        }
    }
    rewrite.pieces.push_back(header32("moov", size));
    for (QByteArray& piece : body)
        rewrite.pieces.push_back(std::move(piece));
    return rewrite;
}

}  // namespace service::mp4
