// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace cli {

enum class Command { Search, Get, Batch };

// What becomes of a track whose file is already there: kept, so that the same command run
// again goes on where the last one ended; or fetched again and put in its place.
enum class ExistingTrack { Keep, Replace };

// One query to look up; batch lines each give one, get and search give one.
struct Query {
    QString key;         // library key ("qq", "kw", ...)
    QString text;        // as typed, sent unchanged
    QStringList keys{};  // several: every library to search, in the order named (key is the first)
};

struct Options {
    Command command = Command::Search;
    Query query;          // search and get
    QString batchSource;  // batch: a file path (see fromLocalBytes), or "-" for standard input
    QStringList prefer;   // --prefer: libraries tried first by get and batch, in this order
    QStringList formatLabels{QStringLiteral("128MP3")};  // best first: the first the song offers is taken
    QList<int> rows{0};                                  // get: listed rows to fetch, ascending, no repeats
    bool rowsGiven = false;  // get: -n was given (otherwise, on a terminal, the rows may be asked for)
    bool yes = false;        // get: -y, fetch without asking
    QString folder;          // where tracks go, as given (default "."; see fromLocalBytes)
    int jobs = 3;
    int retries = 3;   // tries after a failed attempt of each exchange; 0: one attempt only
    bool tags = true;  // title, artist and album written into the tracks; --no-tags: the bytes as served
    // A track stopped half-way keeps its body for the next run, which goes on from it;
    // --no-continue: fetched whole, and what an earlier run kept is removed.
    bool continueParts = true;
    QString archive;  // --archive: the file of songs fetched (see fromLocalBytes); empty: none
    ExistingTrack existing = ExistingTrack::Keep;  // --skip-existing (the default), --force-overwrites
    QString playlist;  // --playlist: the M3U file written at the run's end (see fromLocalBytes); empty: none
    // --proxy: the proxy of every exchange (empty: none); unset: the environment's, as curl's.
    std::optional<QString> proxy;
    // --limit-rate: the media's bytes a second, shared by the whole run; 0: no limit.
    qint64 limitRate = 0;
    // --name: the template of the tracks' paths under the folder (rules/name_template.h);
    // empty: title__singer.EXT, as the window names them.
    QString nameTemplate;
    QString singerSeparator = QStringLiteral("、");  // between the singers of {singer}
    QString aacExtension;                            // --ext-aac: of 24AAC tracks; empty: ACC
    bool dryRun = false;  // --dry-run, -s, --simulate: each track's name and fate told, nothing fetched or written
    bool json = false;
    bool quiet = false;
    bool verbose = false;
};

// Either options to run with, or a text to print and an exit status (help, version, usage error).
struct ParsedCommandLine {
    std::optional<Options> options;
    QString output;  // help or version text for standard output
    QString error;   // one line for standard error
    int exitCode = 0;
    QStringList given;  // the long names of the options the command line set ("format", "jobs", ...)
};

// The arguments as fromLocalBytes gives them, so that a path keeps its very bytes.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// A library label ("QQ", "酷我", ...) or key ("qq", "kw", ...), in any letter case, to the key.
std::optional<QString> libraryKey(const QString& labelOrKey);
// "Unknown library "x": ..." naming the accepted ones; batchLine > 0: of that line of a batch.
QString unknownLibrary(const QString& given, int batchLine = 0);

// "all" (the six, in the library box's order), or labels and keys separated by commas, to
// their keys in that order; or the one-line reason it is not such a list (batchLine > 0: of
// that line of a batch).
struct LibraryList {
    QStringList keys;
    QString problem;
};
LibraryList parseLibraries(const QString& list, int batchLine = 0);
// The libraries in the order get and batch try them: those prefer names first, in its order,
// then the others in theirs. A preferred library not among keys is not added.
QStringList triedOrder(const QStringList& keys, const QStringList& prefer);

// "APE/320mp3" to {"APE", "320MP3"}: formats in any letter case, best first. Nothing when one
// is not a format.
std::optional<QStringList> parseFormats(const QString& formatList);
// "Unknown format "x": ..." naming the accepted ones.
QString unknownFormat(const QString& given);

// Tracks at once, kMinJobs to kMaxJobs (cli/run_limits.h).
std::optional<int> parseJobs(const QString& text);

// Tries after a failed attempt, kMinRetries to kMaxRetries (cli/run_limits.h).
std::optional<int> parseRetries(const QString& text);

// Why a name template cannot be used, as one line; nothing when it can.
std::optional<QString> nameTemplateProblem(const QString& text);

// Why an extension for 24AAC cannot be used (1 to 8 ASCII letters and digits); nothing when it can.
std::optional<QString> aacExtensionProblem(const QString& text);

// "0,2-4" to {0, 2, 3, 4}; rows run from 0 to rules::kRowsPerLibrary - 1, or for several
// libraries searched at once that many a library (to 89 for the six). Nothing on a malformed list.
std::optional<QList<int>> parseRows(const QString& rowList, int libraries = 1);

// "0,2-4" to its ranges {0, 0}, {2, 4}, as written: each from a row of 0 or more to one not
// before it, with no upper bound. Nothing on a malformed list.
std::optional<QList<std::pair<int, int>>> parseRowRanges(const QString& rowList);

}  // namespace cli
