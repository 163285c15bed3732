// SPDX-License-Identifier: MIT
// Built-in songs of the six libraries.
//
// Queries worth knowing (search matches title or any singer, case-insensitively):
//   qq  "晴天"    -> qq001 only (title with <sup>Live</sup> mark-up, all five formats)
//   qq  "爱"      -> 25 songs: qq002, qq006, qqA01..qqA23 (n=20 answers the first 20)
//   qq  "爱的练习曲" -> the 23 generated songs qqA01..qqA23
//   qq  "周杰伦"  -> qq001
//   kw  "月"      -> kw001, kw005, kw006
//   xm  "星"      -> xm001, xm003, xm004, xm005, xm006
//   kg  "海"      -> kg001, kg003, kg005, kg006
//   bd  "春"      -> bd001, bd003, bd005, bd006
//   bd  "设备名"  -> bd007, bd008, bd009 (names Windows refuses or changes)
//   kg  "越界"    -> kg007..kg011 (titles, albums and singers like "../../x", "/etc/passwd",
//                    "..", "....", "NUL"); "越界一号".."越界五号" one each
//   kg  "二重唱"  -> kg012 (two singers, an empty album)
//   wy  "雨"      -> wy001, wy003, wy005, wy006
//   qq  "shape of you" -> qq003 (matching ignores case)
//   qq  "备选"    -> qq008 (128MP3 only); xm "备选" -> xm007 (MP3 and APE);
//   wy  "备选"    -> wy007 (MP3 and MV); the other libraries find nothing
//   any ""        -> every song of that library
// Each library's xx001 carries all five formats; xx002 is a long Latin title;
// the fifth song of each library has a line feed in its first 10 characters.

#include "catalogue.h"

#include <algorithm>
#include <cstdio>

namespace standin {

namespace {

const std::vector<std::string> kAll{"24AAC", "128MP3", "320MP3", "APE", "MV"};
const std::vector<std::string> kMp3{"128MP3", "320MP3"};
const std::vector<std::string> kMp3Ape{"128MP3", "320MP3", "APE"};
const std::vector<std::string> kNoApe{"24AAC", "128MP3", "320MP3", "MV"};
const std::vector<std::string> kAacMp3{"24AAC", "128MP3", "320MP3"};
const std::vector<std::string> kLowOnly{"128MP3"};
const std::vector<std::string> kLowApe{"128MP3", "APE"};
const std::vector<std::string> kLowMv{"128MP3", "MV"};
const std::vector<std::string> kMp3Mv{"128MP3", "320MP3", "MV"};

std::vector<Song> handWrittenSongs()
{
    return {
        // qq
        {"qq", "qq001", "晴天<sup>Live</sup>", "魔天伦 世界巡回演唱会", {"周杰伦"}, 269, kAll},
        {"qq", "qq002", "一生所爱（电影《大话西游》插曲）", "大话西游 电影原声", {"卢冠廷"}, 275, kMp3Ape},
        {"qq", "qq003", "Shape of You (Acoustic Version)", "÷ (Deluxe)", {"Ed Sheeran"}, 223, kAacMp3},
        {"qq", "qq004", "Hello<sup>1</sup> World", "First Light", {"Tiny Lights"}, 198, kMp3Mv},
        {"qq", "qq005", "夜空\n中最亮的星", "世界", {"逃跑计划"}, 252, kLowApe},
        {"qq", "qq006", "因为爱情", "Stranger Under My Skin", {"陈奕迅", "王菲"}, 215, kNoApe},
        {"qq", "qq007", "Day/Night 白昼与黑夜", "Two Sides", {"Echo:Lab"}, 187, kLowOnly},
        // "备选" in three libraries, each with other formats: a song had from the next library.
        {"qq", "qq008", "备选之歌", "轮换集", {"轮换乐队"}, 181, kLowOnly},

        // kw
        {"kw", "kw001", "月亮代表我的心", "淡淡幽情", {"邓丽君"}, 209, kAll},
        {"kw", "kw002", "Bohemian Rhapsody (Remastered 2011)", "A Night at the Opera", {"Queen"}, 355, kMp3Ape},
        {"kw", "kw003", "小幸运（电影《我的少女时代》主题曲）", "我的少女时代 电影原声带", {"田馥甄"}, 265, kLowMv},
        {"kw", "kw004", "后来<sup>Live</sup>", "我等你 演唱会", {"刘若英"}, 341, kNoApe},
        {"kw", "kw005", "AM\n/PM 月光", "Night Shift", {"Sun:Moon"}, 233, kLowOnly},
        {"kw", "kw006", "月亮之上", "月亮之上", {"玲花", "曾毅"}, 268, kMp3},

        // xm
        {"xm", "xm001", "星晴", "Jay", {"周杰伦"}, 260, kAll},
        {"xm", "xm002", "Yesterday Once More (Live at BBC 1973)", "Live at the BBC", {"Carpenters"}, 239, kMp3},
        {"xm", "xm003", "星空<sup>Remix</sup>", "第二人生", {"五月天"}, 281, kNoApe},
        {"xm", "xm004", "Stars/Dust 星尘", "Cosmos", {"Nova:One"}, 204, kLowOnly},
        {"xm", "xm005", "流星\n雨（电视剧《流星花园》主题曲）", "流星花园 电视原声", {"F4"}, 246, kLowApe},
        {"xm", "xm006", "小星星 (Duet)", "Lullabies", {"汪苏泷", "Little Star Band"}, 172, kMp3Mv},
        {"xm", "xm007", "备选之歌 (Live)", "轮换现场", {"轮换乐队"}, 193, kMp3Ape},

        // kg
        {"kg", "kg001", "大海", "带我去月球", {"张雨生"}, 306, kAll},
        {"kg",
         "kg002",
         "Under the Sea (From \"The Little Mermaid\")",
         "The Little Mermaid",
         {"Samuel E. Wright"},
         194,
         kMp3Mv},
        {"kg", "kg003", "海阔天空<sup>Live</sup>", "Beyond Live 1991", {"Beyond"}, 326, kMp3Ape},
        {"kg",
         "kg004",
         "See You Again (feat. Charlie Puth)",
         "Furious 7",
         {"Wiz Khalifa", "Charlie Puth"},
         229,
         kNoApe},
        {"kg", "kg005", "海底\n（原唱：一支榴莲）", "海底", {"凤凰:传奇"}, 248, kLowOnly},
        {"kg", "kg006", "看海 / Sea View", "Shoreline", {"DJ:Wave"}, 211, kAacMp3},
        // Names that try to leave the output folder, each found by its own singer; and two
        // singers with no album.
        {"kg", "kg007", "../../x", "越界集", {"越界一号"}, 181, kMp3},
        {"kg", "kg008", "/etc/passwd", "../..", {"越界二号"}, 182, kMp3},
        {"kg", "kg009", "..", "..", {"越界三号", ".."}, 183, kMp3},
        {"kg", "kg010", "....", "", {"越界四号"}, 184, kMp3},
        {"kg", "kg011", "NUL", "CON", {"越界五号"}, 185, kMp3},
        {"kg", "kg012", "二重唱", "", {"甲歌手", "乙歌手"}, 186, kMp3},

        // bd
        {"bd", "bd001", "春天里", "信仰在空中飘扬", {"汪峰"}, 290, kAll},
        {"bd",
         "bd002",
         "Take Me Home, Country Roads (Remastered)",
         "Poems, Prayers & Promises",
         {"John Denver"},
         191,
         kMp3},
        {"bd", "bd003", "春风十里<sup>Live</sup>", "所有的酒，都不如你", {"鹿先森乐队"}, 302, kLowApe},
        {"bd", "bd004", "Hello<sup>2</sup> Spring", "Seasons", {"Mr. Bloom"}, 176, kAacMp3},
        {"bd", "bd005", "春\n夏秋冬", "Summer Romance", {"张国荣"}, 243, kMp3Mv},
        {"bd", "bd006", "春暖花开 / Spring Blossom", "Blossom", {"那英", "Time:Keeper"}, 257, kLowOnly},
        // Names Windows refuses or changes: a device name before the first dot (any case),
        // and dots at the end of the title and the singer.
        {"bd", "bd007", "Con.Live 设备名", "设备名集", {"Aux"}, 201, kMp3},
        {"bd", "bd008", "com1.设备名", "设备名集", {"Port"}, 202, kMp3},
        {"bd", "bd009", "设备名 Goodbye...", "设备名集", {"Mr. Dot."}, 203, kMp3},

        // wy
        {"wy", "wy001", "雨爱", "Rainie & Love...?", {"杨丞琳"}, 262, kAll},
        {"wy", "wy002", "Rain/Shine (Radio Edit)", "Weather Report", {"Rain:Maker"}, 201, kLowOnly},
        {"wy",
         "wy003",
         "听见下雨的声音（电影《听见下雨的声音》主题曲）",
         "听见下雨的声音 电影原声",
         {"魏如昀"},
         288,
         kMp3Mv},
        {"wy",
         "wy004",
         "Set Fire to the Rain<sup>Live</sup>",
         "Live at the Royal Albert Hall",
         {"Adele"},
         262,
         kAacMp3},
        {"wy", "wy005", "下雨\n天", "Home", {"南拳妈妈"}, 254, kLowApe},
        {"wy", "wy006", "雨下一整晚", "跨时代", {"周杰伦", "林迈可"}, 254, kNoApe},
        {"wy", "wy007", "备选之歌 Remix", "轮换混音", {"轮换乐队"}, 205, kMp3Mv},
    };
}

// Enough qq songs matching "爱" that one search page cannot hold them all.
void appendGeneratedLoveSongs(std::vector<Song>& songs)
{
    const std::vector<std::string> singers{"练习生乐团", "Practice Choir", "林小夏"};
    const std::vector<const std::vector<std::string>*> formatSets{&kLowOnly, &kMp3, &kMp3Ape, &kAll};
    for (int i = 1; i <= 23; ++i) {
        char mid[16];
        char title[64];
        std::snprintf(mid, sizeof mid, "qqA%02d", i);
        std::snprintf(title, sizeof title, "爱的练习曲 No.%02d", i);
        songs.push_back({"qq",
                         mid,
                         title,
                         "练习曲集",
                         {singers[i % singers.size()]},
                         150 + i * 7,
                         *formatSets[i % formatSets.size()]});
    }
}

std::vector<Song> buildCatalogue()
{
    std::vector<Song> songs = handWrittenSongs();
    appendGeneratedLoveSongs(songs);
    return songs;
}

}  // namespace

const std::vector<std::string>& libraryKeys()
{
    static const std::vector<std::string> keys{"qq", "kw", "xm", "kg", "bd", "wy"};
    return keys;
}

bool isLibraryKey(const std::string& key)
{
    const auto& keys = libraryKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const std::vector<std::string>& allFormats()
{
    return kAll;
}

const std::vector<Song>& catalogue()
{
    static const std::vector<Song> songs = buildCatalogue();
    return songs;
}

const Song* findSong(const std::string& mid)
{
    for (const Song& song : catalogue()) {
        if (song.mid == mid)
            return &song;
    }
    return nullptr;
}

bool hasFormat(const Song& song, const std::string& format)
{
    return std::find(song.formats.begin(), song.formats.end(), format) != song.formats.end();
}

}  // namespace standin
