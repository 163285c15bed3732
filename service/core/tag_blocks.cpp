// SPDX-License-Identifier: MIT
// ID3v2 and APEv2 tags are rendered by TagLib from our own texts; TagLib never sees the
// served body. TagLib renders MP4 atoms only inside a file it has read, so those few bytes
// are written here.

#include "core/tag_blocks.h"

#include <apetag.h>
#include <id3v2tag.h>
#include <textidentificationframe.h>

#include <array>

namespace service {

namespace {

constexpr qint64 kId3v2MaxBody = 0x0fffffff;  // 28 bits of synchsafe size

QString cut(const QString& text)
{
    QString value = text.left(kTagTextMax);
    // Never half a surrogate pair at the cut.
    if (!value.isEmpty() && value.back().isHighSurrogate())
        value.chop(1);
    return value;
}

TagLib::String text(const QString& value)
{
    return TagLib::String(cut(value).toStdString(), TagLib::String::UTF8);
}

void addUtf16Frame(TagLib::ID3v2::Tag& tag, const char* id, const QString& value)
{
    if (value.isEmpty())
        return;
    // UTF-16 with a byte order mark: the one Unicode encoding ID3v2.3 has.
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF16);
    frame->setText(text(value));
    tag.addFrame(frame);  // the tag owns it
}

QByteArray bytes(const TagLib::ByteVector& vector)
{
    return QByteArray(vector.data(), static_cast<qsizetype>(vector.size()));
}

void appendBigEndian32(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

QByteArray atom(const char* type, const QByteArray& payload)
{
    QByteArray out;
    appendBigEndian32(out, quint32(8 + payload.size()));
    out.append(type, 4);
    return out + payload;
}

}  // namespace

QString joinedArtists(const QStringList& artists)
{
    QStringList named;
    for (const QString& artist : artists) {
        if (!artist.trimmed().isEmpty())
            named.append(artist);
    }
    return named.join(QLatin1Char('/'));
}

bool hasTagText(const TrackTags& tags)
{
    return !tags.title.isEmpty() || !joinedArtists(tags.artists).isEmpty() || !tags.album.isEmpty();
}

QByteArray id3v2Tag(const TrackTags& tags)
{
    TagLib::ID3v2::Tag tag;
    addUtf16Frame(tag, "TIT2", tags.title);
    addUtf16Frame(tag, "TPE1", joinedArtists(tags.artists));
    addUtf16Frame(tag, "TALB", tags.album);
    // ID3v2.3, not 2.4: the version every player reads.
    return bytes(tag.render(TagLib::ID3v2::v3));
}

QByteArray id3v2Spanning(const QByteArray& tag, qint64 size)
{
    if (tag.size() < 10 || size < tag.size() || size - 10 > kId3v2MaxBody)
        return {};
    QByteArray spanning = tag;
    const qint64 body = size - 10;
    for (int i = 0; i < 4; ++i)
        spanning[6 + i] = char((body >> (7 * (3 - i))) & 0x7f);
    return spanning;
}

QByteArray apeTag(const TrackTags& tags)
{
    TagLib::APE::Tag tag;
    tag.setTitle(text(tags.title));
    tag.setArtist(text(joinedArtists(tags.artists)));
    tag.setAlbum(text(tags.album));
    return bytes(tag.render());
}

QByteArray mp4Meta(const TrackTags& tags)
{
    QByteArray items;
    const std::array<std::pair<const char*, QString>, 3> texts{
        {{"\251nam", tags.title}, {"\251ART", joinedArtists(tags.artists)}, {"\251alb", tags.album}}};
    for (const auto& [key, value] : texts) {
        if (value.isEmpty())
            continue;
        // A data atom: type 1 (UTF-8 text), then a locale of 0.
        QByteArray data("\0\0\0\1\0\0\0\0", 8);
        data += cut(value).toUtf8();
        items += atom(key, atom("data", data));
    }
    // The handler the iTunes metadata is read with: 'mdir', maker 'appl', an empty name.
    const QByteArray handler = QByteArray(8, '\0') + QByteArray("mdirappl") + QByteArray(9, '\0');
    return atom("meta", QByteArray(4, '\0') + atom("hdlr", handler) + atom("ilst", items));
}

}  // namespace service
