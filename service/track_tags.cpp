// SPDX-License-Identifier: MIT
// The container is read from the file's own bytes before TagLib touches it: TagLib opens
// almost anything as the type it is asked for, and writing an ID3v2 tag into a body that is
// really an HTML page or an MP4 would leave it neither.

#include "track_tags.h"

#include <apefile.h>
#include <apetag.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <textidentificationframe.h>
#include <tbytevectorstream.h>
#include <tfilestream.h>

#include <QByteArray>
#include <QFile>

#include <array>
#include <optional>

namespace service {

namespace {

enum class Container { Unknown, Mpeg, Ape, Mp4 };

// More leading ID3v2 tags than any host stacks: the bound of the loops that skip or strip them.
constexpr int kMaxLeadingTags = 16;

Container expectedContainer(const QString& format)
{
    if (format == QLatin1String("128MP3") || format == QLatin1String("320MP3"))
        return Container::Mpeg;
    if (format == QLatin1String("APE"))
        return Container::Ape;
    if (format == QLatin1String("24AAC") || format == QLatin1String("MV"))
        return Container::Mp4;
    return Container::Unknown;
}

QString containerName(Container container)
{
    switch (container) {
    case Container::Mpeg:
        return QStringLiteral("MPEG audio");
    case Container::Ape:
        return QStringLiteral("a Monkey's Audio stream");
    case Container::Mp4:
        return QStringLiteral("an MP4 container");
    case Container::Unknown:
        break;
    }
    return {};
}

TagOutcome notTagged(const QString& reason)
{
    return {false, reason};
}

QByteArray readAt(TagLib::IOStream& stream, qint64 offset, int length)
{
    stream.seek(offset);
    const TagLib::ByteVector bytes = stream.readBlock(static_cast<unsigned long>(length));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Where the ID3v2 tag whose first 10 bytes are header ends, or -1 when it is no tag header.
qint64 id3v2TagEnd(const QByteArray& header, qint64 offset)
{
    if (header.size() < 10 || !header.startsWith("ID3") || uchar(header[3]) == 0xff || uchar(header[4]) == 0xff)
        return -1;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        if (uchar(header[i]) & 0x80)
            return -1;
        size = size << 7 | uchar(header[i]);
    }
    const bool footer = uchar(header[5]) & 0x10;
    return offset + 10 + size + (footer ? 10 : 0);
}

// The length of the MPEG audio Layer III frame these 4 header bytes start, or 0 when they
// start none.
int mpegFrameLength(const QByteArray& header)
{
    static constexpr std::array<int, 15> kMpeg1{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> kMpeg2{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int, 3> kRates{44100, 48000, 32000};
    if (header.size() < 4 || uchar(header[0]) != 0xff || (uchar(header[1]) & 0xe0) != 0xe0)
        return 0;
    const int version = (uchar(header[1]) >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (uchar(header[1]) >> 1) & 3;    // 1 is Layer III
    const int bitrateIndex = uchar(header[2]) >> 4;
    const int rateIndex = (uchar(header[2]) >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    const int bitrate = (version == 3 ? kMpeg1 : kMpeg2)[bitrateIndex] * 1000;
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int padding = (uchar(header[2]) >> 1) & 1;
    return (version == 3 ? 144 : 72) * bitrate / rate + padding;
}

// Frames of one stream share version, layer and sample rate.
bool sameStream(const QByteArray& first, const QByteArray& next)
{
    return (uchar(first[1]) & 0xfe) == (uchar(next[1]) & 0xfe) && (uchar(first[2]) & 0x0c) == (uchar(next[2]) & 0x0c);
}

// MPEG audio: after any ID3v2 tags, a whole Layer III frame followed by another of the same
// stream, by a tag at the end, or by the end of the file.
bool isMpegAudio(TagLib::IOStream& stream)
{
    qint64 offset = 0;
    for (int i = 0; i < kMaxLeadingTags; ++i) {
        const qint64 end = id3v2TagEnd(readAt(stream, offset, 10), offset);
        if (end < 0)
            break;
        offset = end;
    }
    const QByteArray first = readAt(stream, offset, 4);
    const int length = mpegFrameLength(first);
    if (length == 0)
        return false;
    if (offset + length >= stream.length())
        return offset + length == stream.length();
    const QByteArray next = readAt(stream, offset + length, 8);
    return (mpegFrameLength(next) > 0 && sameStream(first, next)) || next.startsWith("TAG")
        || next.startsWith("APETAGEX");
}

Container containerOf(TagLib::IOStream& stream)
{
    const QByteArray head = readAt(stream, 0, 8);
    if (head.startsWith("MAC "))
        return Container::Ape;
    if (head.mid(4, 4) == "ftyp")
        return Container::Mp4;
    return isMpegAudio(stream) ? Container::Mpeg : Container::Unknown;
}

QString mismatch(TagLib::IOStream& stream, const QString& format, Container expected, Container found)
{
    const QString body = QStringLiteral("the %1 body").arg(format);
    if (found != Container::Unknown)
        return QStringLiteral("%1 is %2, not %3").arg(body, containerName(found), containerName(expected));
    const QByteArray head = readAt(stream, 0, 4);
    if (head.isEmpty())
        return QStringLiteral("%1 is empty").arg(body);
    return QStringLiteral("%1 is not %2: it starts with %3")
        .arg(body, containerName(expected), QString::fromLatin1(head.toHex(' ')));
}

TagLib::String text(const QString& value)
{
    return TagLib::String(value.toStdString(), TagLib::String::UTF8);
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

TagOutcome tagMpeg(TagLib::IOStream& stream, const TrackTags& tags)
{
    // TagLib finds one leading ID3v2 tag at a time; some hosts stack several.
    for (int i = 0; i < kMaxLeadingTags; ++i) {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid())
            return notTagged(QStringLiteral("TagLib cannot read the MPEG audio"));
        if (!file.hasID3v2Tag() && !file.hasID3v1Tag() && !file.hasAPETag())
            break;
        if (!file.strip())
            return notTagged(QStringLiteral("the old tags could not be removed"));
    }
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    addUtf16Frame(*tag, "TIT2", tags.title);
    addUtf16Frame(*tag, "TPE1", joinedArtists(tags.artists));
    addUtf16Frame(*tag, "TALB", tags.album);
    // ID3v2.3, not 2.4: the version every player reads; ID3v1 holds Latin-1 only.
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                   TagLib::File::DoNotDuplicate))
        return notTagged(QStringLiteral("the ID3v2 tag could not be written"));
    return {true, {}};
}

TagOutcome tagApe(TagLib::IOStream& stream, const TrackTags& tags)
{
    TagLib::APE::File file(&stream, true);
    if (!file.isValid() || !file.audioProperties() || file.audioProperties()->sampleRate() <= 0)
        return notTagged(QStringLiteral("TagLib cannot read the Monkey's Audio stream"));
    file.strip();  // save() then drops the ID3v1 and APE tags it found
    TagLib::APE::Tag* tag = file.APETag(true);
    tag->setTitle(text(tags.title));
    tag->setArtist(text(joinedArtists(tags.artists)));
    tag->setAlbum(text(tags.album));
    if (!file.save())
        return notTagged(QStringLiteral("the APEv2 tag could not be written"));
    return {true, {}};
}

TagOutcome tagMp4(TagLib::IOStream& stream, const TrackTags& tags)
{
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid())
        return notTagged(QStringLiteral("TagLib cannot read the MP4 container"));
    TagLib::MP4::Tag* tag = file.tag();
    TagLib::StringList earlier;
    for (const auto& item : tag->itemMap())
        earlier.append(item.first);
    for (const TagLib::String& key : earlier)
        tag->removeItem(key);
    const std::array<std::pair<const char*, QString>, 3> atoms{
        {{"\251nam", tags.title}, {"\251ART", joinedArtists(tags.artists)}, {"\251alb", tags.album}}};
    for (const auto& [key, value] : atoms) {
        if (!value.isEmpty())
            tag->setItem(key, TagLib::MP4::Item(TagLib::StringList(text(value))));
    }
    if (!file.save())
        return notTagged(QStringLiteral("the MP4 metadata could not be written"));
    return {true, {}};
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

namespace {

std::optional<TagOutcome> nothingToTag(const QString& format, const TrackTags& tags)
{
    if (expectedContainer(format) == Container::Unknown)
        return notTagged(QStringLiteral("the format %1 carries no tags").arg(format));
    if (tags.title.isEmpty() && joinedArtists(tags.artists).isEmpty() && tags.album.isEmpty())
        return notTagged(QStringLiteral("there is no title, singer or album to write"));
    return std::nullopt;
}

TagOutcome tagStream(TagLib::IOStream& stream, const QString& format, const TrackTags& tags)
{
    const Container expected = expectedContainer(format);
    const Container found = containerOf(stream);
    if (found != expected)
        return notTagged(mismatch(stream, format, expected, found));
    switch (found) {
    case Container::Mpeg:
        return tagMpeg(stream, tags);
    case Container::Ape:
        return tagApe(stream, tags);
    case Container::Mp4:
        return tagMp4(stream, tags);
    case Container::Unknown:
        break;
    }
    return notTagged(QStringLiteral("the format %1 carries no tags").arg(format));
}

}  // namespace

TagOutcome writeTrackTags(QByteArray& body, const QString& format, const TrackTags& tags)
{
    if (const auto nothing = nothingToTag(format, tags))
        return *nothing;
    TagLib::ByteVectorStream stream(TagLib::ByteVector(body.constData(), static_cast<unsigned int>(body.size())));
    const TagOutcome outcome = tagStream(stream, format, tags);
    if (outcome.tagged) {
        const TagLib::ByteVector* tagged = stream.data();
        body = QByteArray(tagged->data(), static_cast<qsizetype>(tagged->size()));
    }
    return outcome;
}

TagOutcome writeTrackTags(const QString& path, const QString& format, const TrackTags& tags)
{
    if (const auto nothing = nothingToTag(format, tags))
        return *nothing;
#ifdef _WIN32
    TagLib::FileStream stream(reinterpret_cast<const wchar_t*>(path.utf16()));
#else
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileStream stream(name.constData());
#endif
    if (!stream.isOpen())
        return notTagged(QStringLiteral("the file cannot be opened"));
    if (stream.readOnly())
        return notTagged(QStringLiteral("the file cannot be written"));
    return tagStream(stream, format, tags);
}

}  // namespace service
