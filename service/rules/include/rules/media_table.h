// SPDX-License-Identifier: MIT
#pragma once

// The one table of the six libraries and the five formats, with the containers the formats
// come in, and the fixed number of rows a library's search lists. The text rules, the
// terminal program's options, the tags and the playing-time reader all read them from here,
// so that each fact about a library or a format is written once.

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

namespace rules {

// A search lists at most fifteen songs: the rows of one library.
inline constexpr int kRowsPerLibrary = 15;

struct Library {
    std::u16string_view label;  // as the library box shows it
    std::u16string_view key;    // as the service takes it (api.php?search=key)
};

// In the library box's order.
inline constexpr std::array<Library, 6> kLibraries{{
    {u"QQ", u"qq"},
    {u"酷我", u"kw"},
    {u"虾米", u"xm"},
    {u"酷狗", u"kg"},
    {u"百度", u"bd"},
    {u"网易", u"wy"},
}};

// What a format's body is, read from its own first bytes.
enum class Container { Mpeg, Ape, Mp4 };

// How a container carries title, singer and album (core/track_tags.h says how each is laid).
enum class TagKind {
    Id3v23Ahead,  // one ID3v2.3 tag ahead of the audio
    ApeV2Behind,  // one APEv2 tag after the audio
    Mp4Metadata,  // the metadata inside the moov atom
};

// Where a container's playing time is read (core/audio_duration.h).
enum class PlayingTime {
    MpegFrames,  // the frame count of a Xing/Info or VBRI frame, else the first frame's bitrate
    ApeHeader,   // the Monkey's Audio header's frame and sample counts
    Mp4Mvhd,     // the mvhd atom's duration over its time scale
};

struct ContainerRow {
    Container container;
    std::u16string_view name;  // how reasons name it ("MPEG audio")
    TagKind tags;
    PlayingTime playingTime;
};

inline constexpr std::array<ContainerRow, 3> kContainers{{
    {Container::Mpeg, u"MPEG audio", TagKind::Id3v23Ahead, PlayingTime::MpegFrames},
    {Container::Ape, u"a Monkey's Audio stream", TagKind::ApeV2Behind, PlayingTime::ApeHeader},
    {Container::Mp4, u"an MP4 container", TagKind::Mp4Metadata, PlayingTime::Mp4Mvhd},
}};

struct Format {
    std::u16string_view label;      // as the format box shows it, and the member of the details' url object
    std::u16string_view extension;  // of the track file (the window's; songdl's --ext-aac may change 24AAC's)
    Container container;
};

// In the format box's order.
inline constexpr std::array<Format, 5> kFormats{{
    {u"24AAC", u"ACC", Container::Mp4},
    {u"128MP3", u"MP3", Container::Mpeg},
    {u"320MP3", u"MP3", Container::Mpeg},
    {u"APE", u"APE", Container::Ape},
    {u"MV", u"MP4", Container::Mp4},
}};

// A table's text as a QString.
inline QString tableText(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The row of that exact label, or key; none when no row has it.
const Library* libraryByLabel(QStringView label);
const Library* libraryByKey(QStringView key);
const Format* formatByLabel(QStringView label);
// Every container has its row.
const ContainerRow& containerRow(Container container);

}  // namespace rules
