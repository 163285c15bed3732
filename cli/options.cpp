// SPDX-License-Identifier: MIT
#include "options.h"

#include "help_text.h"
#include "limit_rate.h"
#include "local_names.h"
#include "songdl/option_table.h"
#include "platform/console.h"
#include "run_limits.h"
#include "text.h"
#include "rules/media_table.h"
#include "rules/name_template.h"
#include "rules/rules.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace cli {

namespace {

using rules::kRowsPerLibrary;

// The table's column (rules/media_table.h) as the help and the messages list it: "QQ 酷我 …".
template <typename Row, std::size_t N, typename Cell>
QStringList column(const std::array<Row, N>& table, Cell cell)
{
    // The cell is a pointer to a member, so one function reads the label column or the key column
    // of whichever table it is given.
    QStringList texts;
    for (const Row& row : table)
        texts << rules::tableText(row.*cell);
    return texts;
}

// Joined from the table itself, so a library added there shows in the messages without a change
// here.
QString libraryLabelsText()
{
    return column(rules::kLibraries, &rules::Library::label).join(QLatin1Char(' '));
}

QString libraryKeysText()
{
    return column(rules::kLibraries, &rules::Library::key).join(QLatin1Char(' '));
}

// Qt's words for a command line it cannot read, in songdl's own translation where they name
// unknown options: Qt's translation of them is not installed everywhere (Windows, a
// minimal system).
QString parseErrorText(const QCommandLineParser& parser)
{
    // The names come without dashes, as they are put into the messages below.
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.size() == 1)
        return Text::tr("Unknown option '%1'.").arg(unknown.first());
    if (unknown.size() > 1)
        return Text::tr("Unknown options: %1.").arg(unknown.join(QStringLiteral(", ")));
    // Other errors, such as an option that lacks its value, keep Qt's wording.
    return parser.errorText();
}

// Every refusal of parseCommandLine is built here. The hint is appended after a space, so the
// message should be a finished sentence; the options in the result keep their initial values and
// are not to be used.
ParsedCommandLine usageError(const QString& message)
{
    ParsedCommandLine parsed;
    parsed.error = message + QLatin1Char(' ') + Text::tr("(see songdl --help)");
    parsed.exitCode = 2;
    return parsed;
}

// --skip-existing and --force-overwrites: the one given last wins, so that an alias or a
// script's own option can be overridden by adding the other.
ExistingTrack existingTrack(const QStringList& optionsFound, ExistingTrack otherwise)
{
    // The names come in the order they were typed, so the first hit from the back is the last one
    // given: "--force-overwrites --skip-existing" gives Keep. Comparing long names is enough
    // because neither option has a short one.
    for (auto name = optionsFound.rbegin(); name != optionsFound.rend(); ++name) {
        if (*name == QLatin1String("skip-existing"))
            return ExistingTrack::Keep;
        if (*name == QLatin1String("force-overwrites"))
            return ExistingTrack::Replace;
    }
    return otherwise;
}

// A template without a field that tells songs apart names every song alike, and all but the
// first would end as duplicates: refused, with a word for the %(title)s style of other tools.
std::optional<QString> sameNameForAll(const rules::NameTemplate& nameTemplate, const QString& text)
{
    using Field = rules::NameField;
    // One telling field anywhere will do, in a folder or in the file name: "{id}/track.{ext}"
    // passes, while "{singer}/{album}.{ext}" goes on to the refusal below.
    for (const QList<rules::NamePiece>& component : nameTemplate.components) {
        for (const rules::NamePiece& piece : component) {
            if (piece.field == Field::Title || piece.field == Field::Id || piece.field == Field::Row
                || piece.field == Field::Query)
                return std::nullopt;
        }
    }
    static const QRegularExpression otherStyle(QStringLiteral("%\\(\\w+\\)s"));
    // The %(title)s in the message survives arg, which replaces only a % followed by a number.
    if (otherStyle.match(text).hasMatch())
        return Text::tr("The name template \"%1\" has no field songdl reads: fields are written {title}, not "
                        "%(title)s.")
            .arg(text);
    return Text::tr("The name template \"%1\" has none of {title} {id} {row} {query}: every song would get one "
                    "name.")
        .arg(text);
}

// The whole text must be a decimal number that fits an int: "3x", an empty text and an overflow
// give nothing, which keeps them apart from a real 0.
std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

// Accepts the label people see or the key the service takes, in either case, and returns the key,
// so the rest of the program deals with one spelling.
std::optional<QString> libraryKey(const QString& labelOrKey)
{
    for (const QString& label : rules::libraryLabels()) {
        // Dereferenced unchecked: this relies on dict_sousuo knowing each label that libraryLabels
        // lists.
        const QString key = *rules::dict_sousuo(label);
        if (labelOrKey.compare(label, Qt::CaseInsensitive) == 0 || labelOrKey.compare(key, Qt::CaseInsensitive) == 0)
            return key;
    }
    return std::nullopt;
}

// A batchLine above 0 means the name came from a batch file, and the message then starts with the
// line's number. The texts go into one arg call, so a "%2" typed in the name is not taken for a
// place to fill.
QString unknownLibrary(const QString& given, int batchLine)
{
    if (batchLine > 0)
        return Text::tr("line %1: unknown library \"%2\": use %3 or %4")
            .arg(batchLine)
            .arg(given, libraryLabelsText(), libraryKeysText());
    return Text::tr("Unknown library \"%1\": use %2 or %3.").arg(given, libraryLabelsText(), libraryKeysText());
}

// The keys keep the order typed. A non-empty problem means failure and comes with no keys, so
// callers test the problem first.
LibraryList parseLibraries(const QString& list, int batchLine)
{
    // Holds only when "all" is the entire list; in "all,QQ" it is looked up like any other name.
    if (list.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        LibraryList all;
        for (const QString& label : rules::libraryLabels())
            all.keys.append(*rules::dict_sousuo(label));
        return all;
    }
    LibraryList named;
    // Splitting keeps empty parts, so "QQ," is refused for its empty second name. It also yields
    // at least one part for an empty text, so a list that gets through names at least one library.
    for (const QString& part : list.split(QLatin1Char(','))) {
        const auto key = libraryKey(part);
        if (!key)
            return {.keys = {}, .problem = unknownLibrary(part, batchLine)};
        // Compared by key, so naming a library once by its label and once by its key counts as
        // twice.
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

// Reorders the keys without adding or losing one: keys A, B, C with prefer C, D give C, A, B. D is
// dropped because it was not asked for.
QStringList triedOrder(const QStringList& keys, const QStringList& prefer)
{
    QStringList order;
    // Repeats are not looked for here: prefer must name a library once, which parseLibraries
    // ensures.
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

// One unknown part refuses the whole list, an empty part as in "APE/" included. The order is kept,
// as it says which format is wanted first.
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
        // The table's spelling is stored, not the typed one, so later comparisons need not care
        // about case.
        labels.append(*label);
    }
    return labels;
}

QString unknownFormat(const QString& given)
{
    QStringList labels = column(rules::kFormats, &rules::Format::label);
    // The last label is taken off to stand after "or"; the table must therefore not be empty.
    const QString last = labels.takeLast();
    return Text::tr("Unknown format \"%1\": use %2 or %3, or several best first like APE/320MP3/128MP3.")
        .arg(given, labels.join(QLatin1Char(' ')), last);
}

// Both bounds are allowed. The help text in the option table spells the range out, so a changed
// limit has to be changed there as well.
std::optional<int> parseJobs(const QString& text)
{
    const auto jobs = parseInt(text);
    return jobs && *jobs >= kMinJobs && *jobs <= kMaxJobs ? jobs : std::nullopt;
}

// As with parseJobs, the bounds are inclusive and repeated in the help. A result of 0 is a valid
// answer, so callers must test the optional and not the number.
std::optional<int> parseRetries(const QString& text)
{
    const auto retries = parseInt(text);
    return retries && *retries >= kMinRetries && *retries <= kMaxRetries ? retries : std::nullopt;
}

// Returns the message to show, or nothing when the template can be used. A template that reads
// correctly still has to pass sameNameForAll.
std::optional<QString> nameTemplateProblem(const QString& text)
{
    using Kind = rules::NameTemplateProblem::Kind;
    const rules::NameTemplateRead read = rules::readNameTemplate(text);
    if (read.nameTemplate)
        return sameNameForAll(*read.nameTemplate, text);
    const QString& what = read.problem.text;
    // There is no default case, so compilers that check switches over enums can point out a Kind
    // added without a message.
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
    // The test below 0x80 limits isLetterOrNumber to ASCII, since it accepts letters of other
    // scripts too. Emptiness is tested apart because all_of is true of an empty text. A dot does
    // not pass: "m4a" is accepted, ".m4a" is not.
    const bool plain = !text.isEmpty() && text.size() <= 8
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
    if (plain)
        return std::nullopt;
    return Text::tr("The extension \"%1\" for 24AAC is not 1 to 8 letters and digits (like m4a).").arg(text);
}

// Reads "0,2-4" as the pairs (0,0) and (2,4), both ends included. There is no upper limit here,
// and ranges may overlap; parseRows deals with both.
std::optional<QList<std::pair<int, int>>> parseRowRanges(const QString& rowList)
{
    QList<std::pair<int, int>> ranges;
    for (const QString& part : rowList.split(QLatin1Char(','))) {
        // A lone number gives one part, which is then both first and last. A minus sign cannot get
        // through: "-3" splits into an empty part and "3", and the empty part is no number.
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2)
            return std::nullopt;
        const auto first = parseInt(ends.first());
        const auto last = parseInt(ends.last());
        // A backward range such as "4-2" is refused rather than turned round.
        if (!first || !last || *first < 0 || *first > *last)
            return std::nullopt;
        ranges.append({*first, *last});
    }
    return ranges;
}

// The result is ascending and without repeats whatever was typed, as the set sorts and merges:
// "3,1-3" gives 1, 2, 3.
std::optional<QList<int>> parseRows(const QString& rowList, int libraries)
{
    const auto ranges = parseRowRanges(rowList);
    if (!ranges)
        return std::nullopt;
    std::set<int> rows;
    for (const auto& [first, last] : *ranges) {
        // Checked before the range is spelled out, so "0-2000000000" is refused at once instead of
        // filling the set.
        if (last >= kRowsPerLibrary * libraries)
            return std::nullopt;
        for (int row = first; row <= last; ++row)
            rows.insert(row);
    }
    return QList<int>(rows.begin(), rows.end());
}

// Reads the command line in stages: syntax first, then help and version, then the command and its
// argument, and last the options one by one. The first problem found ends it, so just one is
// reported. Arguments include the program's name at the front, which QCommandLineParser skips.
ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Adding the short name beside the long one lets isSet and value be asked by the long name
    // however the option was typed. The default goes through fromUtf8 because the singer separator
    // "、" is not Latin-1.
    for (const OptionRow& row : optionTable()) {
        QStringList names{QLatin1String(row.longName)};
        if (*row.shortName != '\0')
            names.prepend(QLatin1String(row.shortName));
        // The help is songdl's own (helpText): the parser needs only the names and values.
        parser.addOption(
            QCommandLineOption(names, QString(), QLatin1String(row.valueName), QString::fromUtf8(row.defaultValue)));
    }
    // The options by their long names, as the table has them.
    const QString library = QStringLiteral("library"), prefer = QStringLiteral("prefer"),
                  format = QStringLiteral("format"), rows = QStringLiteral("rows"), yes = QStringLiteral("yes"),
                  output = QStringLiteral("output"), jobs = QStringLiteral("jobs"), retries = QStringLiteral("retries"),
                  limitRate = QStringLiteral("limit-rate"), archive = QStringLiteral("archive"),
                  playlist = QStringLiteral("playlist"), noTags = QStringLiteral("no-tags"),
                  noContinue = QStringLiteral("no-continue"), proxy = QStringLiteral("proxy"),
                  name = QStringLiteral("name"), singerSeparator = QStringLiteral("singer-separator"),
                  extAac = QStringLiteral("ext-aac"), json = QStringLiteral("json"), quiet = QStringLiteral("quiet"),
                  verbose = QStringLiteral("verbose"), help = QStringLiteral("help"),
                  version = QStringLiteral("version"), dryRun = QStringLiteral("dry-run"),
                  simulate = QStringLiteral("simulate");
    // The position in this list is cast to Command below, so the order must be that of the enum.
    static const QStringList commands{QStringLiteral("search"), QStringLiteral("get"), QStringLiteral("batch")};

    // parse only reports an error, where process would print it and end the program. When the
    // error is not an unknown option, value(0) is an empty text, for which nearestOption has no
    // suggestion.
    if (!parser.parse(arguments)) {
        const QString nearest = nearestOption(parser.unknownOptionNames().value(0));
        if (nearest.isEmpty())
            return usageError(parseErrorText(parser));
        return usageError(parseErrorText(parser) + QLatin1Char(' ') + Text::tr("Did you mean --%1?").arg(nearest));
    }
    // Handled before the command is checked, so --help works alone. A missing or unknown command
    // gives index -1 and with it the general help.
    if (parser.isSet(help)) {
        // songdl get --help: get's options only.
        const qsizetype command = commands.indexOf(parser.positionalArguments().value(0));
        ParsedCommandLine parsed;
        parsed.output = helpText(command < 0 ? std::nullopt : std::optional(static_cast<Command>(command)),
                                 platform::terminalSize().columns);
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
    const qsizetype command = commands.indexOf(positional.first());
    if (command < 0)
        return usageError(Text::tr("Unknown command \"%1\": search, get or batch.").arg(positional.first()));
    // The command and its one argument: a query of several words has to be quoted in the shell.
    if (positional.size() != 2)
        return usageError(Text::tr("\"%1\" takes exactly one argument.").arg(positional.first()));

    Options options;
    options.command = static_cast<Command>(command);
    // isSet is true only of options that were typed, so the defaults "128MP3" and "0" do not trip
    // these checks.
    if (options.command == Command::Search && (parser.isSet(format) || parser.isSet(rows)))
        return usageError(Text::tr("-f and -n do not apply to search."));
    if (options.command == Command::Batch && parser.isSet(rows))
        return usageError(Text::tr("-n applies to get only."));
    if (options.command != Command::Get && parser.isSet(yes))
        return usageError(Text::tr("-y applies to get only."));

    if (options.command == Command::Search && (parser.isSet(dryRun) || parser.isSet(simulate)))
        return usageError(Text::tr("--dry-run does not apply to search."));
    if (options.command == Command::Search && parser.isSet(prefer))
        return usageError(Text::tr("--prefer does not apply to search."));

    const LibraryList libraries = parseLibraries(parser.value(library));
    if (!libraries.problem.isEmpty())
        return usageError(libraries.problem);
    // Read by the same rules as -l, so "all" is accepted and a repeated library is refused.
    if (parser.isSet(prefer)) {
        const LibraryList preferred = parseLibraries(parser.value(prefer));
        if (!preferred.problem.isEmpty())
            return usageError(preferred.problem);
        options.prefer = preferred.keys;
    }
    // The batch source is passed on as it came, while a query is cleaned by shownName. In the
    // query, key is the first library, and keys is filled only when there are several.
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
    // With two libraries the highest row is twice kRowsPerLibrary less one. The default "0" is
    // read here too, for every command.
    const auto chosen = parseRows(parser.value(rows), searched);
    if (!chosen)
        return usageError(Text::tr("Rows \"%1\" are not like 0,2-4 (rows 0 to %2).")
                              .arg(parser.value(rows))
                              .arg(kRowsPerLibrary * searched - 1));
    options.rows = *chosen;
    // Keeps a typed "-n 0" apart from the default, which gives the same rows.
    options.rowsGiven = parser.isSet(rows);
    options.yes = parser.isSet(yes);
    const auto jobCount = parseJobs(parser.value(jobs));
    if (!jobCount)
        return usageError(Text::tr("-j wants a number from %1 to %2, not \"%3\".")
                              .arg(kMinJobs)
                              .arg(kMaxJobs)
                              .arg(parser.value(jobs)));
    options.jobs = *jobCount;
    const auto retryCount = parseRetries(parser.value(retries));
    if (!retryCount)
        return usageError(Text::tr("--retries wants a number from %1 to %2, not \"%3\".")
                              .arg(kMinRetries)
                              .arg(kMaxRetries)
                              .arg(parser.value(retries)));
    options.retries = *retryCount;
    // The default is empty, which parseRate refuses, so it is read only when given.
    if (parser.isSet(limitRate)) {
        const auto rate = parseRate(parser.value(limitRate));
        // Tests whether there is a rate, not its value: 0 is valid and means no limit.
        if (!rate)
            return usageError(Text::tr("--limit-rate wants %1, not \"%2\".").arg(rateForms(), parser.value(limitRate)));
        options.limitRate = *rate;
    }
    // Without -o this is ".", so it can be empty only when an empty text was typed.
    options.folder = parser.value(output);
    if (options.folder.isEmpty())
        return usageError(Text::tr("-o wants a folder."));
    // The current value goes in as the fallback and comes back unchanged when neither option was
    // given.
    options.existing = existingTrack(parser.optionNames(), options.existing);
    options.archive = parser.value(archive);
    if (options.command == Command::Search && parser.isSet(archive))
        return usageError(Text::tr("--archive does not apply to search."));
    // Without the option the value is empty as well, so isSet is what tells a typed empty name
    // from none.
    if (parser.isSet(archive) && options.archive.isEmpty())
        return usageError(Text::tr("--archive wants a file."));
    options.playlist = parser.value(playlist);
    if (options.command == Command::Search && parser.isSet(playlist))
        return usageError(Text::tr("--playlist does not apply to search."));
    if (parser.isSet(playlist) && options.playlist.isEmpty())
        return usageError(Text::tr("--playlist wants a file."));
    // An empty value is meaningful here, asking for no proxy, so it is not refused; when the
    // option is absent the field keeps its initial value.
    if (parser.isSet(proxy))
        options.proxy = parser.value(proxy);
    // Checked only when given, since the empty default would be refused as an empty template.
    if (parser.isSet(name)) {
        options.nameTemplate = parser.value(name);
        if (const auto problem = nameTemplateProblem(options.nameTemplate))
            return usageError(*problem);
    }
    // Taken without a check: the default applies when it is absent, and an empty separator is
    // accepted.
    options.singerSeparator = parser.value(singerSeparator);
    if (parser.isSet(extAac)) {
        options.aacExtension = parser.value(extAac);
        if (const auto problem = aacExtensionProblem(options.aacExtension))
            return usageError(*problem);
    }
    // The two switches turn something off, so the fields hold their opposite and are true unless
    // they were given.
    options.tags = !parser.isSet(noTags);
    options.continueParts = !parser.isSet(noContinue);
    options.dryRun = parser.isSet(dryRun) || parser.isSet(simulate);
    options.json = parser.isSet(json);
    options.quiet = parser.isSet(quiet);
    options.verbose = parser.isSet(verbose);
    ParsedCommandLine parsed;
    parsed.options = options;
    // Lists what was typed, by long name and in the table's order: "-j 3" adds "jobs", while the
    // default 3 does not. A caller can thus tell a chosen value from an equal default.
    for (const OptionRow& row : optionTable()) {
        if (parser.isSet(QLatin1String(row.longName)))
            parsed.given.append(QLatin1String(row.longName));
    }
    return parsed;
}

}  // namespace cli
