// SPDX-License-Identifier: MIT
#include "songdl/option_table.h"

#include "client/settings_file.h"

#include <QtGlobal>

namespace cli {

namespace {

// Holds the single table that describes songdl's options, and answers questions about it.
// optionTable builds the rows once and hands out the same list each time; optionRow, settingsKeys
// and nearestOption walk it from the top, so the order of the rows decides the order of the keys
// and which of two equally near names is suggested. The command sets here fill the rows' commands
// column. Nothing changes the table after it is built, so references and pointers into it stay
// good while the program runs.
constexpr CommandSet kAll{.search = true, .get = true, .batch = true};
// For options that matter only once a track is to be fetched, which a search does not do.
constexpr CommandSet kFetching{.search = false, .get = true, .batch = true};
constexpr CommandSet kGetOnly{.search = false, .get = true, .batch = false};

}  // namespace

// A row's long name is also written out as a literal in parseCommandLine, so a rename has to be
// made in both places. The settings key may differ from the long name: no-tags goes with tags,
// limit-rate with limit_rate. Defaults are given as text because they pass through the same
// parsing as typed values: "3" for jobs is read by parseJobs. A row with an empty value name is a
// switch that takes no value.
const QList<OptionRow>& optionTable()
{
    // The help texts are looked up in the context Text, where lupdate finds them by these marks.
    static const QList<OptionRow> table{
        {"library", "l", "", ValueKind::Libraries, QT_TRANSLATE_NOOP("Text", "LIBRARY"), "QQ", kAll,
         QT_TRANSLATE_NOOP("Text", "Library to search (default QQ); in a batch, for lines without one.")},
        {"prefer", "", "prefer", ValueKind::Libraries, QT_TRANSLATE_NOOP("Text", "LIST"), "", kFetching,
         QT_TRANSLATE_NOOP("Text", "Libraries get and batch try first, in this order, when -l names several.")},
        {"format", "f", "format", ValueKind::Formats, QT_TRANSLATE_NOOP("Text", "FORMAT"), "128MP3", kFetching,
         QT_TRANSLATE_NOOP("Text", "Format to fetch, or several best first like APE/320MP3 (default 128MP3).")},
        {"rows", "n", "", ValueKind::Rows, QT_TRANSLATE_NOOP("Text", "ROWS"), "0", kGetOnly,
         QT_TRANSLATE_NOOP("Text", "Rows of the search to fetch, like 0,2-4 (default 0).")},
        {"yes", "y", "", ValueKind::None, "", "", kGetOnly,
         QT_TRANSLATE_NOOP("Text",
                           "Fetch without asking: row 0, or the rows of -n (get on a terminal otherwise "
                           "shows the songs found and asks which rows).")},
        {"output", "o", "output", ValueKind::Folder, QT_TRANSLATE_NOOP("Text", "DIR"), ".", kFetching,
         QT_TRANSLATE_NOOP("Text", "Folder for the tracks, created if missing (default: the current one).")},
        {"jobs", "j", "jobs", ValueKind::Number, QT_TRANSLATE_NOOP("Text", "N"), "3", kFetching,
         QT_TRANSLATE_NOOP("Text", "Tracks fetched at once, 1 to 16 (default 3).")},
        {"retries", "", "retries", ValueKind::Number, QT_TRANSLATE_NOOP("Text", "N"), "3", kAll,
         QT_TRANSLATE_NOOP("Text", "Tries after a failed attempt of each exchange, 0 to 100 (default 3; 0: none).")},
        {"limit-rate", "", "limit_rate", ValueKind::Rate, QT_TRANSLATE_NOOP("Text", "RATE"), "", kFetching,
         QT_TRANSLATE_NOOP("Text",
                           "Fetch the media at most RATE bytes a second in all, the running tracks sharing "
                           "it: 500K, 2M (K, M, G: 1024 multiples; default: no limit).")},
        {"proxy", "", "proxy", ValueKind::Url, QT_TRANSLATE_NOOP("Text", "URL"), "", kAll,
         QT_TRANSLATE_NOOP("Text",
                           "Go through the proxy at URL (http://host:port, socks5h://host:port; \"\" for "
                           "none); default: http_proxy, https_proxy, all_proxy and no_proxy, as curl reads "
                           "them.")},
        {"name", "", "name", ValueKind::Template, QT_TRANSLATE_NOOP("Text", "TEMPLATE"), "", kFetching,
         QT_TRANSLATE_NOOP("Text",
                           "Save each track at the path TEMPLATE makes under the folder, like "
                           "'{singer}/{album}/{title}.{ext}' (see Names below; default: title__singer.EXT).")},
        {"singer-separator", "", "singer_separator", ValueKind::Text, QT_TRANSLATE_NOOP("Text", "SEP"), "、", kFetching,
         QT_TRANSLATE_NOOP("Text", "Put SEP between the singers of {singer} (default 、).")},
        {"ext-aac", "", "ext_aac", ValueKind::Text, QT_TRANSLATE_NOOP("Text", "EXT"), "", kFetching,
         QT_TRANSLATE_NOOP("Text", "Save 24AAC tracks with the extension EXT, like m4a (default ACC).")},
        {"skip-existing", "", "", ValueKind::None, "", "", kFetching,
         QT_TRANSLATE_NOOP("Text", "Leave a track whose file is already there, without fetching it (the default).")},
        {"force-overwrites", "", "force_overwrites", ValueKind::None, "", "", kFetching,
         QT_TRANSLATE_NOOP("Text",
                           "Fetch a track whose file is already there again and replace the file (or "
                           "force_overwrites in [songdl]).")},
        {"archive", "", "", ValueKind::File, QT_TRANSLATE_NOOP("Text", "FILE"), "", kFetching,
         QT_TRANSLATE_NOOP("Text",
                           "Skip the songs listed in FILE, and add each track saved to it (a line \"library "
                           "song-id path\").")},
        {"playlist", "", "", ValueKind::File, QT_TRANSLATE_NOOP("Text", "FILE"), "", kFetching,
         QT_TRANSLATE_NOOP("Text",
                           "Write an M3U playlist of the run's tracks, saved or already there, to FILE once "
                           "the run ends.")},
        {"no-tags", "", "tags", ValueKind::None, "", "", kFetching,
         QT_TRANSLATE_NOOP("Text",
                           "Keep the tracks' bytes exactly as served (default: write title, artist and album "
                           "into them).")},
        {"no-continue", "", "continue", ValueKind::None, "", "", kFetching,
         QT_TRANSLATE_NOOP("Text",
                           "Fetch every track whole, and remove what an earlier run kept of one it stopped "
                           "half-way (default: a track stopped half-way goes on from where it was).")},
        {"dry-run", "s", "", ValueKind::None, "", "", kFetching,
         QT_TRANSLATE_NOOP("Text",
                           "Tell where each track would go and what would become of it, fetching no media and "
                           "writing nothing.")},
        {"simulate", "", "", ValueKind::None, "", "", kFetching, QT_TRANSLATE_NOOP("Text", "The same as --dry-run.")},
        {"json", "", "", ValueKind::None, "", "", kAll, QT_TRANSLATE_NOOP("Text", "Write one JSON object a line.")},
        {"quiet", "q", "", ValueKind::None, "", "", kAll,
         QT_TRANSLATE_NOOP("Text", "Print the failures and nothing else.")},
        {"verbose", "v", "", ValueKind::None, "", "", kAll,
         QT_TRANSLATE_NOOP("Text", "Log each exchange and each step of a track on standard error.")},
        {"help", "h", "", ValueKind::None, "", "", kAll, QT_TRANSLATE_NOOP("Text", "Show this help.")},
        {"version", "", "", ValueKind::None, "", "", kAll, QT_TRANSLATE_NOOP("Text", "Show the version.")},
    };
    // The static list itself, not a copy: optionRow returns pointers into it.
    return table;
}

// Compares the whole name with case, and without dashes: "library" is found, while "l",
// "--library" and "Library" are not. The pointer belongs to the table and must not be deleted.
const OptionRow* optionRow(const QString& longName)
{
    for (const OptionRow& row : optionTable()) {
        if (longName == QLatin1String(row.longName))
            return &row;
    }
    return nullptr;
}

QStringList settingsKeys()
{
    QStringList keys;
    for (const OptionRow& row : optionTable()) {
        // The test reads the first character, so a row without a key must hold "" and not a null
        // pointer. Rows such as library and rows are left out here, as they have no key.
        if (*row.settingsKey != '\0')
            keys << QLatin1String(row.settingsKey);
    }
    return keys;
}

// Looks for a near name in two ways in one pass: by edit distance, which wins, and by a shared
// start, which is used only when no name is close enough.
QString nearestOption(const QString& unknown)
{
    // A letter or two is too little to guess from: -x is no near miss of anything.
    if (unknown.size() < 3)
        return {};
    // Another program's spelling often keeps the start and changes the end (retry, retries):
    // four letters in common at the start count as near when one option alone has them.
    constexpr int kCommonStart = 4;
    QString nearest;
    // One more than the largest distance accepted: with the strict comparison below, names one or
    // two edits away pass and three do not. "retry" is three edits from "retries", so it is left
    // to the shared start "retr".
    int best = 3;
    QStringList sameStart;
    for (const OptionRow& row : optionTable()) {
        const QString name = QLatin1String(row.longName);
        // The length is tested first because left(4) of a three-letter word is the whole word, and
        // three letters would then be enough to match.
        if (unknown.size() >= kCommonStart && name.startsWith(unknown.left(kCommonStart), Qt::CaseInsensitive))
            sameStart << name;
        // Strictly less, so of two names at the same distance the one higher in the table is kept.
        if (const int distance = service::editDistance(unknown, name); distance < best) {
            best = distance;
            nearest = name;
        }
    }
    // With two or more names sharing the start there is no telling which was meant, and none is
    // suggested.
    if (nearest.isEmpty() && sameStart.size() == 1)
        return sameStart.first();
    return nearest;
}

}  // namespace cli
