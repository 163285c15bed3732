// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include "cli/limit_rate.h"
#include "cli/local_names.h"
#include "cli/text.h"
#include "rules/name_template.h"
#include "rules/rules.h"

#include <QCommandLineParser>

#include <algorithm>
#include <set>

namespace cli {

namespace {

constexpr int kMaxJobs = 16;
constexpr int kMaxRetries = 100;
constexpr int kRowsPerLibrary = 15;  // a search lists at most fifteen songs

// Qt's words for a command line it cannot read, in songdl's own translation where they name
// unknown options: Qt's translation of them is not installed everywhere (Windows, a
// minimal system).
QString parseErrorText(const QCommandLineParser& parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.size() == 1)
        return Text::tr("Unknown option '%1'.").arg(unknown.first());
    if (unknown.size() > 1)
        return Text::tr("Unknown options: %1.").arg(unknown.join(QStringLiteral(", ")));
    return parser.errorText();
}

ParsedCommandLine usageError(const QString& message)
{
    ParsedCommandLine parsed;
    parsed.error = message + QLatin1Char(' ') + Text::tr("(see songdl --help)");
    parsed.exitCode = 2;
    return parsed;
}

QString commandsHelp()
{
    return Text::tr("Commands:\n"
                    "  search QUERY   list the songs the service finds (at most 15)\n"
                    "  get QUERY      search, then download the chosen rows (-n, default 0)\n"
                    "  batch FILE     download the first song found for each line of FILE (- for standard\n"
                    "                 input): a query, or LIBRARY<TAB>QUERY; blank lines and # comments skipped\n"
                    "\n"
                    "Libraries: QQ 酷我 虾米 酷狗 百度 网易, or their keys qq kw xm kg bd wy (any letter case).\n"
                    "Formats: 24AAC 128MP3 320MP3 APE MV (any letter case); several, best first, like\n"
                    "APE/320MP3/128MP3: the first the song offers is taken.\n"
                    "Defaults for -f, -o, -j, --retries, --name, --singer-separator and --ext-aac (format,\n"
                    "output, jobs, retries, name, singer_separator, ext_aac) and tags may be set in the\n"
                    "section [songdl] of the settings file; the command line wins.\n"
                    "Retries: a search, a song's details, its media address and its media are each tried\n"
                    "again after a refused or reset connection, a time limit, or HTTP 408, 429, 500, 502,\n"
                    "503 or 504: --retries 3 is up to 3 more attempts, 4 in all. The wait doubles from about\n"
                    "1 s up to 30 s, or is the Retry-After the service names (at most 120 s; a longer one\n"
                    "fails at once). The media goes on from the bytes already fetched.\n"
                    "Names (--name): {title} {singer} (every singer, joined by --singer-separator)\n"
                    "{first_singer} {album} {library} {format} {ext} {id} {row} {query}; / between folders,\n"
                    "{{ and }} for a brace; .{ext} is added when the last part has no {ext}. An empty field\n"
                    "is 未知标题, 未知歌手, 未知专辑 or 未知 ({row} stays empty); an empty part is 未命名.\n"
                    "Exit status: 0 all saved or skipped, 1 some track failed or the output could not be\n"
                    "written, 2 bad usage or settings, 128 + the signal when stopped (130 for Ctrl-C).\n")
        + Text::tr("\n"
                   "Several libraries: -l all, or a list like -l QQ,网易 (also a batch line's LIBRARY).\n"
                   "search searches them at once and lists them in one table, rows numbered across them; a\n"
                   "library whose search fails is named and the exit status is 1. get -n counts rows the same\n"
                   "way; without -n, get and batch search them in turn and take row 0 of the first library\n"
                   "(--prefer's first) whose song has a wanted format, without waiting for the later ones,\n"
                   "and the saved line names it.\n");
}

// --skip-existing and --force-overwrites: the one given last wins, so that an alias or a
// script's own option can be overridden by adding the other.
ExistingTrack existingTrack(const QStringList& optionsFound, ExistingTrack otherwise)
{
    for (auto name = optionsFound.rbegin(); name != optionsFound.rend(); ++name) {
        if (*name == QLatin1String("skip-existing"))
            return ExistingTrack::Keep;
        if (*name == QLatin1String("force-overwrites"))
            return ExistingTrack::Replace;
    }
    return otherwise;
}

std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

std::optional<QString> libraryKey(const QString& labelOrKey)
{
    for (const QString& label : rules::libraryLabels()) {
        const QString key = *rules::dict_sousuo(label);
        if (labelOrKey.compare(label, Qt::CaseInsensitive) == 0 || labelOrKey.compare(key, Qt::CaseInsensitive) == 0)
            return key;
    }
    return std::nullopt;
}

QString unknownLibrary(const QString& given, int batchLine)
{
    if (batchLine > 0)
        return Text::tr("line %1: unknown library \"%2\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy")
            .arg(batchLine)
            .arg(given);
    return Text::tr("Unknown library \"%1\": use QQ 酷我 虾米 酷狗 百度 网易 or qq kw xm kg bd wy.").arg(given);
}

LibraryList parseLibraries(const QString& list, int batchLine)
{
    if (list.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        LibraryList all;
        for (const QString& label : rules::libraryLabels())
            all.keys.append(*rules::dict_sousuo(label));
        return all;
    }
    LibraryList named;
    for (const QString& part : list.split(QLatin1Char(','))) {
        const auto key = libraryKey(part);
        if (!key)
            return {.keys = {}, .problem = unknownLibrary(part, batchLine)};
        if (named.keys.contains(*key)) {
            const QString twice = batchLine > 0
                ? Text::tr("line %1: library \"%2\" is named twice").arg(batchLine).arg(part)
                : Text::tr("Library \"%1\" is named twice.").arg(part);
            return {.keys = {}, .problem = twice};
        }
        named.keys.append(*key);
    }
    return named;
}

QStringList triedOrder(const QStringList& keys, const QStringList& prefer)
{
    QStringList order;
    for (const QString& key : prefer) {
        if (keys.contains(key))
            order.append(key);
    }
    for (const QString& key : keys) {
        if (!order.contains(key))
            order.append(key);
    }
    return order;
}

std::optional<QStringList> parseFormats(const QString& formatList)
{
    QStringList labels;
    for (const QString& part : formatList.split(QLatin1Char('/'))) {
        const QStringList& known = rules::formatLabels();
        const auto label = std::find_if(known.begin(), known.end(), [&part](const QString& format) {
            return part.compare(format, Qt::CaseInsensitive) == 0;
        });
        if (label == known.end())
            return std::nullopt;
        labels.append(*label);
    }
    return labels;
}

QString unknownFormat(const QString& given)
{
    return Text::tr("Unknown format \"%1\": use 24AAC 128MP3 320MP3 APE or MV, or several best first like "
                    "APE/320MP3/128MP3.")
        .arg(given);
}

std::optional<int> parseJobs(const QString& text)
{
    const auto jobs = parseInt(text);
    return jobs && *jobs >= 1 && *jobs <= kMaxJobs ? jobs : std::nullopt;
}

std::optional<int> parseRetries(const QString& text)
{
    const auto retries = parseInt(text);
    return retries && *retries >= 0 && *retries <= kMaxRetries ? retries : std::nullopt;
}

std::optional<QString> nameTemplateProblem(const QString& text)
{
    using Kind = rules::NameTemplateProblem::Kind;
    const rules::NameTemplateRead read = rules::readNameTemplate(text);
    if (read.nameTemplate)
        return std::nullopt;
    const QString& what = read.problem.text;
    switch (read.problem.kind) {
    case Kind::Empty:
        return Text::tr("The name template is empty.");
    case Kind::Absolute:
        return Text::tr("The name template \"%1\" is absolute: it names a path under the output folder.").arg(what);
    case Kind::UnknownField:
        return Text::tr("Unknown field {%1} in the name template: use {title} {singer} {first_singer} {album} "
                        "{library} {format} {ext} {id} {row} {query}, and {{ or }} for a brace.")
            .arg(what);
    case Kind::UnclosedBrace:
        return Text::tr("The name template has a \"{\" that is not closed at \"%1\" ({{ is a brace).").arg(what);
    case Kind::StrayBrace:
        return Text::tr("The name template has a \"}\" that closes nothing at \"%1\" (}} is a brace).").arg(what);
    case Kind::EmptyComponent:
        return Text::tr("The name template \"%1\" has an empty folder name (\"//\", or \"/\" at its end).").arg(what);
    case Kind::DotComponent:
        return Text::tr("The name template has a folder \"%1\": . and .. are not allowed.").arg(what);
    case Kind::TooDeep:
        return Text::tr("The name template has more than %1 folders.").arg(what);
    }
    return std::nullopt;
}

std::optional<QString> aacExtensionProblem(const QString& text)
{
    const bool plain = !text.isEmpty() && text.size() <= 8
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
    if (plain)
        return std::nullopt;
    return Text::tr("The extension \"%1\" for 24AAC is not 1 to 8 letters and digits (like m4a).").arg(text);
}

std::optional<QList<std::pair<int, int>>> parseRowRanges(const QString& rowList)
{
    QList<std::pair<int, int>> ranges;
    for (const QString& part : rowList.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2)
            return std::nullopt;
        const auto first = parseInt(ends.first());
        const auto last = parseInt(ends.last());
        if (!first || !last || *first < 0 || *first > *last)
            return std::nullopt;
        ranges.append({*first, *last});
    }
    return ranges;
}

std::optional<QList<int>> parseRows(const QString& rowList, int libraries)
{
    const auto ranges = parseRowRanges(rowList);
    if (!ranges)
        return std::nullopt;
    std::set<int> rows;
    for (const auto& [first, last] : *ranges) {
        if (last >= kRowsPerLibrary * libraries)
            return std::nullopt;
        for (int row = first; row <= last; ++row)
            rows.insert(row);
    }
    return QList<int>(rows.begin(), rows.end());
}

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Text::tr("Find songs in online music libraries and save them as track files."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, Text::tr("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), Text::tr("Show the version."));
    const QCommandLineOption library({QStringLiteral("l"), QStringLiteral("library")},
                                     Text::tr("Library to search (default QQ); in a batch, for lines without one."),
                                     Text::tr("LIBRARY"), QStringLiteral("QQ"));
    const QCommandLineOption prefer(QStringLiteral("prefer"),
                                    Text::tr("Libraries get and batch try first, in this order, when -l names "
                                             "several."),
                                    Text::tr("LIST"));
    const QCommandLineOption format({QStringLiteral("f"), QStringLiteral("format")},
                                    Text::tr("Format to fetch, or several best first like APE/320MP3 (default "
                                             "128MP3)."),
                                    Text::tr("FORMAT"), QStringLiteral("128MP3"));
    const QCommandLineOption rows({QStringLiteral("n"), QStringLiteral("rows")},
                                  Text::tr("Rows of the search to fetch, like 0,2-4 (default 0)."), Text::tr("ROWS"),
                                  QStringLiteral("0"));
    const QCommandLineOption yes({QStringLiteral("y"), QStringLiteral("yes")},
                                 Text::tr("Fetch without asking: row 0, or the rows of -n (get on a terminal "
                                          "otherwise shows the songs found and asks which rows)."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    Text::tr("Folder for the tracks, created if missing (default: the current one)."),
                                    Text::tr("DIR"), QStringLiteral("."));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  Text::tr("Tracks fetched at once, 1 to 16 (default 3)."), Text::tr("N"),
                                  QStringLiteral("3"));
    const QCommandLineOption retries(QStringLiteral("retries"),
                                     Text::tr("Tries after a failed attempt of each exchange, 0 to 100 (default 3; "
                                              "0: none)."),
                                     Text::tr("N"), QStringLiteral("3"));
    const QCommandLineOption limitRate(QStringLiteral("limit-rate"),
                                       Text::tr("Fetch the media at most RATE bytes a second in all, the running "
                                                "tracks sharing it: 500K, 2M (K, M, G: 1024 multiples; default: "
                                                "no limit)."),
                                       Text::tr("RATE"));
    const QCommandLineOption skip(QStringLiteral("skip-existing"),
                                  Text::tr("Leave a track whose file is already there, without fetching it "
                                           "(the default)."));
    const QCommandLineOption force(QStringLiteral("force-overwrites"),
                                   Text::tr("Fetch a track whose file is already there again and replace the "
                                            "file (or force_overwrites in [songdl])."));
    const QCommandLineOption archive(
        QStringLiteral("archive"),
        Text::tr("Skip the songs listed in FILE, and add each track saved to it (a line \"library song-id path\")."),
        Text::tr("FILE"));
    const QCommandLineOption playlist(
        QStringLiteral("playlist"),
        Text::tr("Write an M3U playlist of the run's tracks, saved or already there, to FILE once the run ends."),
        Text::tr("FILE"));
    const QCommandLineOption noTags(QStringLiteral("no-tags"),
                                    Text::tr("Keep the tracks' bytes exactly as served (default: write title, artist "
                                             "and album into them)."));
    const QCommandLineOption noContinue(
        QStringLiteral("no-continue"),
        Text::tr("Fetch every track whole, and remove what an earlier run kept of one it stopped half-way "
                 "(default: a track stopped half-way goes on from where it was)."));
    const QCommandLineOption proxy(
        QStringLiteral("proxy"),
        Text::tr("Go through the proxy at URL (http://host:port, socks5h://host:port; \"\" for none); default: "
                 "http_proxy, https_proxy, all_proxy and no_proxy, as curl reads them."),
        Text::tr("URL"));
    const QCommandLineOption name(QStringLiteral("name"),
                                  Text::tr("Save each track at the path TEMPLATE makes under the folder, like "
                                           "'{singer}/{album}/{title}.{ext}' (see Names below; default: "
                                           "title__singer.EXT)."),
                                  Text::tr("TEMPLATE"));
    const QCommandLineOption singerSeparator(QStringLiteral("singer-separator"),
                                             Text::tr("Put SEP between the singers of {singer} (default 、)."),
                                             Text::tr("SEP"), QStringLiteral("、"));
    const QCommandLineOption extAac(QStringLiteral("ext-aac"),
                                    Text::tr("Save 24AAC tracks with the extension EXT, like m4a (default ACC)."),
                                    Text::tr("EXT"));
    const QCommandLineOption json(QStringLiteral("json"), Text::tr("Write one JSON object a line."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   Text::tr("Print the failures and nothing else."));
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     Text::tr("Log each exchange and each step of a track on standard error."));
    parser.addOptions({library, prefer,  format,   rows,   yes,        output, jobs, retries,         skip,
                       force,   archive, playlist, noTags, noContinue, proxy,  name, singerSeparator, extAac,
                       json,    quiet,   verbose,  help,   version});
    parser.addOption(limitRate);
    parser.addPositionalArgument(QStringLiteral("command"), Text::tr("search, get or batch"));
    parser.addPositionalArgument(QStringLiteral("argument"), Text::tr("QUERY, or FILE for batch"));

    if (!parser.parse(arguments))
        return usageError(parseErrorText(parser));
    if (parser.isSet(help)) {
        ParsedCommandLine parsed;
        // Qt names the program by the path it was started by; its users know it as songdl.
        QString help = parser.helpText();
        const QString path = QCoreApplication::arguments().value(0);
        if (const qsizetype at = path.isEmpty() ? -1 : help.indexOf(path); at >= 0)
            help.replace(at, path.size(), QStringLiteral("songdl"));
        parsed.output = help + QLatin1Char('\n') + commandsHelp();
        return parsed;
    }
    if (parser.isSet(version)) {
        ParsedCommandLine parsed;
        parsed.output = QStringLiteral("songdl %1\n").arg(QCoreApplication::applicationVersion());
        return parsed;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(Text::tr("Missing command: search, get or batch."));
    static const QStringList commands{QStringLiteral("search"), QStringLiteral("get"), QStringLiteral("batch")};
    const qsizetype command = commands.indexOf(positional.first());
    if (command < 0)
        return usageError(Text::tr("Unknown command \"%1\": search, get or batch.").arg(positional.first()));
    if (positional.size() != 2)
        return usageError(Text::tr("\"%1\" takes exactly one argument.").arg(positional.first()));

    Options options;
    options.command = static_cast<Command>(command);
    if (options.command == Command::Search && (parser.isSet(format) || parser.isSet(rows)))
        return usageError(Text::tr("-f and -n do not apply to search."));
    if (options.command == Command::Batch && parser.isSet(rows))
        return usageError(Text::tr("-n applies to get only."));
    if (options.command != Command::Get && parser.isSet(yes))
        return usageError(Text::tr("-y applies to get only."));

    if (options.command == Command::Search && parser.isSet(prefer))
        return usageError(Text::tr("--prefer does not apply to search."));

    const LibraryList libraries = parseLibraries(parser.value(library));
    if (!libraries.problem.isEmpty())
        return usageError(libraries.problem);
    if (parser.isSet(prefer)) {
        const LibraryList preferred = parseLibraries(parser.value(prefer));
        if (!preferred.problem.isEmpty())
            return usageError(preferred.problem);
        options.prefer = preferred.keys;
    }
    if (options.command == Command::Batch)
        options.batchSource = positional.at(1);
    // A query is text for the service: bytes that are not UTF-8 go as U+FFFD.
    options.query = {.key = libraries.keys.first(),
                     .text = options.command == Command::Batch ? QString() : shownName(positional.at(1)),
                     .keys = libraries.keys.size() > 1 ? libraries.keys : QStringList()};

    const auto formats = parseFormats(parser.value(format));
    if (!formats)
        return usageError(unknownFormat(parser.value(format)));
    options.formatLabels = *formats;
    // Rows count across the libraries searched, as the table numbers them.
    const int searched = int(libraries.keys.size());
    const auto chosen = parseRows(parser.value(rows), searched);
    if (!chosen)
        return usageError(Text::tr("Rows \"%1\" are not like 0,2-4 (rows 0 to %2).")
                              .arg(parser.value(rows))
                              .arg(kRowsPerLibrary * searched - 1));
    options.rows = *chosen;
    options.rowsGiven = parser.isSet(rows);
    options.yes = parser.isSet(yes);
    const auto jobCount = parseJobs(parser.value(jobs));
    if (!jobCount)
        return usageError(Text::tr("-j wants a number from 1 to 16, not \"%1\".").arg(parser.value(jobs)));
    options.jobs = *jobCount;
    const auto retryCount = parseRetries(parser.value(retries));
    if (!retryCount)
        return usageError(Text::tr("--retries wants a number from 0 to 100, not \"%1\".").arg(parser.value(retries)));
    options.retries = *retryCount;
    if (parser.isSet(limitRate)) {
        const auto rate = parseRate(parser.value(limitRate));
        if (!rate)
            return usageError(Text::tr("--limit-rate wants %1, not \"%2\".").arg(rateForms(), parser.value(limitRate)));
        options.limitRate = *rate;
    }
    options.folder = parser.value(output);
    if (options.folder.isEmpty())
        return usageError(Text::tr("-o wants a folder."));
    options.existing = existingTrack(parser.optionNames(), options.existing);
    options.archive = parser.value(archive);
    if (options.command == Command::Search && parser.isSet(archive))
        return usageError(Text::tr("--archive does not apply to search."));
    if (parser.isSet(archive) && options.archive.isEmpty())
        return usageError(Text::tr("--archive wants a file."));
    options.playlist = parser.value(playlist);
    if (options.command == Command::Search && parser.isSet(playlist))
        return usageError(Text::tr("--playlist does not apply to search."));
    if (parser.isSet(playlist) && options.playlist.isEmpty())
        return usageError(Text::tr("--playlist wants a file."));
    if (parser.isSet(proxy))
        options.proxy = parser.value(proxy);
    if (parser.isSet(name)) {
        options.nameTemplate = parser.value(name);
        if (const auto problem = nameTemplateProblem(options.nameTemplate))
            return usageError(*problem);
    }
    options.singerSeparator = parser.value(singerSeparator);
    if (parser.isSet(extAac)) {
        options.aacExtension = parser.value(extAac);
        if (const auto problem = aacExtensionProblem(options.aacExtension))
            return usageError(*problem);
    }
    options.tags = !parser.isSet(noTags);
    options.continueParts = !parser.isSet(noContinue);
    options.json = parser.isSet(json);
    options.quiet = parser.isSet(quiet);
    options.verbose = parser.isSet(verbose);
    ParsedCommandLine parsed;
    parsed.options = options;
    for (const QCommandLineOption& option : {format, output, jobs, retries, limitRate, noTags, noContinue, proxy, name,
                                             singerSeparator, extAac, prefer, skip, force}) {
        if (parser.isSet(option))
            parsed.given.append(option.names().last());
    }
    return parsed;
}

}  // namespace cli
