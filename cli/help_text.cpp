// SPDX-License-Identifier: MIT
#include "help_text.h"

#include "display_width.h"
#include "songdl/option_table.h"
#include "platform/char_width.h"
#include "text.h"

#include <QCoreApplication>

#include <algorithm>
#include <string_view>

namespace cli {

namespace {

// Where the options' descriptions start, in every language, when the names leave room.
constexpr int kDescriptionColumn = 30;

// Punctuation no line may start with, and punctuation no line may end with.
bool closes(char32_t c)
{
    return std::u32string_view(U"，。；：）、！？」』”’,.;:)!?").find(c) != std::u32string_view::npos;
}
bool opens(char32_t c)
{
    return std::u32string_view(U"（「『“‘(").find(c) != std::u32string_view::npos;
}

// Columns of a character in the help. Curly quotes count two: a Chinese terminal shows them
// wide, though the C library counts one, and a line one column short does no harm.
int columnsOf(char32_t c)
{
    return c >= U'\u2018' && c <= U'\u201f' ? 2 : platform::characterColumns(c);
}

struct Word {
    std::u32string text;
    bool spaceBefore = false;
    int columns = 0;
};

// The text as words a line may break between: at spaces, and around wide characters.
QList<Word> wordsOf(const QString& text)
{
    QList<Word> words;
    bool space = false;
    char32_t previous = 0;
    for (const char32_t c : text.toStdU32String()) {
        if (c == U' ') {
            space = true;
            continue;
        }
        const int columns = columnsOf(c);
        const bool wideNear = columns == 2 || columnsOf(previous) == 2;
        const bool breaks = space || words.isEmpty() || (wideNear && !closes(c) && !opens(previous));
        if (breaks)
            words.append({.text = {}, .spaceBefore = space && !words.isEmpty(), .columns = 0});
        words.last().text.push_back(c);
        words.last().columns += columns;
        space = false;
        previous = c;
    }
    return words;
}

QString spaces(int count)
{
    return QString(std::max(count, 0), QLatin1Char(' '));
}

// The names of an option as the help shows them: "-l, --library <LIBRARY>".
QString optionNames(const OptionRow& row)
{
    QString names =
        *row.shortName != '\0' ? QStringLiteral("-%1, ").arg(QLatin1String(row.shortName)) : QStringLiteral("    ");
    names += QStringLiteral("--") + QLatin1String(row.longName);
    if (*row.valueName != '\0')
        names += QStringLiteral(" <%1>").arg(Text::tr(row.valueName));
    return names;
}

// Rows of a name and its description: the description in its column, or under the name
// when the name reaches it.
QStringList namedRows(const QList<std::pair<QString, QString>>& rows, int width)
{
    const int column = std::min(kDescriptionColumn, width / 3);
    QStringList lines;
    for (const auto& [name, description] : rows) {
        const QString head = QStringLiteral("  ") + name;
        const int used = displayWidth(head);
        if (used + 2 > column) {
            lines << head;
            lines << wrappedLines(description, width, column, column);
            continue;
        }
        QStringList wrapped = wrappedLines(description, width, column, column);
        wrapped.first() = head + spaces(column - used) + wrapped.first().mid(column);
        lines << wrapped;
    }
    return lines;
}

bool belongs(const OptionRow& row, std::optional<Command> command)
{
    if (!command)
        return true;
    switch (*command) {
    case Command::Search:
        return row.commands.search;
    case Command::Get:
        return row.commands.get;
    case Command::Batch:
        return row.commands.batch;
    }
    return false;
}

// The command as help names it ("get QUERY") and what it does.
std::pair<QString, QString> commandLine(Command command)
{
    switch (command) {
    case Command::Search:
        return {Text::tr("search QUERY"), Text::tr("list the songs the service finds (at most 15)")};
    case Command::Get:
        return {Text::tr("get QUERY"), Text::tr("search, then download the chosen rows (-n, default 0)")};
    case Command::Batch:
        return {Text::tr("batch FILE"),
                Text::tr("download the first song found for each line of FILE (- for standard input): a query, or "
                         "LIBRARY<TAB>QUERY; blank lines and # comments skipped")};
    }
    return {};
}

// The settings keys of [songdl] with the options they stand for: "format (--format)"; of the
// command's options only when the help is a command's.
QString settingsList(std::optional<Command> command)
{
    QStringList keys;
    for (const OptionRow& row : optionTable()) {
        if (*row.settingsKey != '\0' && belongs(row, command))
            keys << QStringLiteral("%1 (--%2)").arg(QLatin1String(row.settingsKey), QLatin1String(row.longName));
    }
    return keys.join(QStringLiteral(", "));
}

QStringList paragraphs(std::optional<Command> command)
{
    QStringList all{
        Text::tr("Libraries: QQ 酷我 虾米 酷狗 百度 网易, or their keys qq kw xm kg bd wy (any letter case)."),
        Text::tr("Formats: 24AAC 128MP3 320MP3 APE MV (any letter case); several, best first, like "
                 "APE/320MP3/128MP3: the first the song offers is taken."),
        Text::tr("Settings: the section [songdl] of the settings file may set these defaults; the command line "
                 "wins: %1.")
            .arg(settingsList(command)),
        Text::tr("Retries: a search, a song's details, its media address and its media are each tried again after "
                 "a refused or reset connection, a time limit, or HTTP 408, 429, 500, 502, 503 or 504: --retries 3 "
                 "is up to 3 more attempts, 4 in all. The wait doubles from about 1 s up to 30 s, or is the "
                 "Retry-After the service names (at most 120 s; a longer one fails at once). The media goes on from "
                 "the bytes already fetched."),
    };
    if (!command || *command != Command::Search)
        all << Text::tr("Names (--name): {title} {singer} (every singer, joined by --singer-separator) "
                        "{first_singer} {album} {library} {format} {ext} {id} {row} {query}; / between folders, {{ "
                        "and }} for a brace; .{ext} is added when the last part has no {ext}. An empty field is "
                        "未知标题, 未知歌手, 未知专辑 or 未知 ({row} stays empty); an empty part is 未命名. A template "
                        "holds {title}, {id}, {row} or {query}, which tell songs apart: without one every song "
                        "would have one name.");
    all << Text::tr("Exit status: 0 all saved or skipped, 1 some track failed or the output could not be written, "
                    "2 bad usage or settings, 128 + the signal when stopped (130 for Ctrl-C).");
    all << Text::tr("Several libraries: -l all, or a list like -l QQ,网易 (also a batch line's LIBRARY). search "
                    "searches them at once and lists them in one table, rows numbered across them; a library whose "
                    "search fails is named and the exit status is 1. get -n counts rows the same way; without -n, "
                    "get and batch search them in turn and take row 0 of the first library (--prefer's first) "
                    "whose song has a wanted format, without waiting for the later ones, and the saved line names "
                    "it.");
    return all;
}

}  // namespace

QStringList wrappedLines(const QString& text, int width, int indent, int firstIndent)
{
    // A line as wide as the terminal would make some terminals break it themselves.
    const int most = std::max(width - 1, indent + 10);
    QStringList lines;
    QString line = spaces(firstIndent);
    int used = firstIndent;
    bool empty = true;
    for (const Word& word : wordsOf(text)) {
        const int gap = !empty && word.spaceBefore ? 1 : 0;
        if (!empty && used + gap + word.columns > most) {
            lines << line;
            line = spaces(indent);
            used = indent;
            empty = true;
        }
        if (!empty && word.spaceBefore) {
            line += QLatin1Char(' ');
            ++used;
        }
        // A word longer than a whole line is cut where the line ends.
        for (const char32_t c : word.text) {
            const int columns = columnsOf(c);
            if (!empty && used + columns > most) {
                lines << line;
                line = spaces(indent);
                used = indent;
            }
            line += QString::fromStdU32String(std::u32string(1, c));
            used += columns;
            empty = false;
        }
    }
    lines << line;
    return lines;
}

QString helpText(std::optional<Command> command, int width)
{
    useUtf8CharacterWidths();
    // Qt's own words, in Qt's translation, as its parser's help had them.
    const auto qt = [](const char* words) { return QCoreApplication::translate("QCommandLineParser", words); };
    const QString usage = command ? QStringLiteral("songdl %1 %2").arg(qt("[options]"), commandLine(*command).first)
                                  : QStringLiteral("songdl %1 command argument").arg(qt("[options]"));
    QStringList lines = wrappedLines(qt("Usage: %1").arg(usage), width, 2, 0);
    lines << wrappedLines(command ? commandLine(*command).second
                                  : Text::tr("Find songs in online music libraries and save them as track files."),
                          width, 0, 0);
    lines << QString() << qt("Options:");
    QList<std::pair<QString, QString>> options;
    for (const OptionRow& row : optionTable()) {
        if (belongs(row, command))
            options.append({optionNames(row), Text::tr(row.help)});
    }
    lines << namedRows(options, width);
    if (!command) {
        lines << QString() << qt("Arguments:");
        lines << namedRows({{QStringLiteral("command"), Text::tr("search, get or batch")},
                            {QStringLiteral("argument"), Text::tr("QUERY, or FILE for batch")}},
                           width);
        lines << QString() << Text::tr("Commands:");
        QList<std::pair<QString, QString>> commands;
        for (const Command each : {Command::Search, Command::Get, Command::Batch})
            commands.append(commandLine(each));
        lines << namedRows(commands, width);
    }
    for (const QString& paragraph : paragraphs(command))
        lines << QString() << wrappedLines(paragraph, width, 0, 0);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace cli
