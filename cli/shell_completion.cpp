// SPDX-License-Identifier: MIT
#include "shell_completion.h"

#include "songdl/option_table.h"
#include "rules/rules.h"

#include <QStringList>

namespace cli {

namespace {

// "all", the libraries' labels, then their keys.
QStringList libraryWords()
{
    QStringList words{QStringLiteral("all")};
    words << rules::libraryLabels();
    // The lookup's result is dereferenced unchecked, so each label that libraryLabels() returns
    // must have a key in dict_sousuo.
    for (const QString& label : rules::libraryLabels())
        words << *rules::dict_sousuo(label);
    return words;
}

// The short spelling, if there is one, comes first and the long one last, so the list has one or
// two entries; zshCompletion relies on both the order and the size.
QStringList dashed(const OptionRow& row)
{
    QStringList names;
    if (*row.shortName != '\0')
        names << QStringLiteral("-") + QLatin1String(row.shortName);
    names << QStringLiteral("--") + QLatin1String(row.longName);
    return names;
}

bool takesValue(const OptionRow& row)
{
    return row.kind != ValueKind::None;
}

// The help's first sentence, without the parenthesis of defaults: short enough for a menu.
QString brief(const OptionRow& row)
{
    QString text = QString::fromUtf8(row.help);
    // Each cut works on what the one before left, so the earliest mark wins whatever the order
    // here: "Tracks at once (1: slow). More" ends as "Tracks at once". A mark at the very start is
    // ignored, which keeps the text from becoming empty.
    for (const QString& end : {QStringLiteral(" ("), QStringLiteral(": "), QStringLiteral("; "), QStringLiteral(".")}) {
        if (const qsizetype at = text.indexOf(end); at > 0)
            text.truncate(at);
    }
    return text;
}

// The member pointer picks which flag of CommandSet a row must have set; nullptr takes every row,
// for a line on which no command has been typed yet.
QString bashOptions(bool CommandSet::*command)
{
    QStringList words;
    for (const OptionRow& row : optionTable()) {
        if (command == nullptr || row.commands.*command)
            words << dashed(row);
    }
    return words.join(QLatin1Char(' '));
}

// The names joined by | form the pattern of a bash case arm. At least one row must have the kind,
// or the arm would have no pattern and bash would reject the script.
QString bashCase(ValueKind kind)
{
    QStringList names;
    for (const OptionRow& row : optionTable()) {
        if (row.kind == kind)
            names << dashed(row);
    }
    return names.join(QLatin1Char('|'));
}

// A text between single quotes in zsh and fish, a quote in it closed and reopened.
QString quoted(const QString& text, const QString& quote)
{
    QString inner = text;
    // The replacement depends on the shell: zsh needs '\'' because nothing can be escaped between
    // its single quotes, while fish accepts \' there. So don't becomes 'don'\''t' for zsh and
    // 'don\'t' for fish.
    inner.replace(QLatin1Char('\''), quote);
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

}  // namespace

QString bashCompletion()
{
    // Options that are followed by a value. The script's loop skips the word after them, so in
    // "songdl -j 4 get" the 4 is not mistaken for the command.
    QStringList valued;
    for (const OptionRow& row : optionTable()) {
        if (takesValue(row))
            valued << dashed(row);
    }
    // The loop stops before the word under the cursor, so a half-typed command still leaves
    // command empty and gets the three commands offered. The arms on $prev come before the test
    // for a dash, since a word after a valued option is its value whatever it looks like.
    QString script =
        QStringLiteral("# bash completion for songdl, made from its option table\n"
                       "_songdl()\n"
                       "{\n"
                       "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                       "    local command= i word\n"
                       "    # The command is the first word that is no option and no option's value.\n"
                       "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                       "        word=${COMP_WORDS[i]}\n"
                       "        case $word in\n"
                       "        %1) ((i++)) ;;\n"
                       "        -*) ;;\n"
                       "        *) command=$word; break ;;\n"
                       "        esac\n"
                       "    done\n"
                       "    case $prev in\n"
                       "    %2) COMPREPLY=($(compgen -W \"%3\" -- \"$cur\")); return ;;\n"
                       "    %4) COMPREPLY=($(compgen -W \"%5\" -- \"$cur\")); return ;;\n"
                       "    %6) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
                       "    %7) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
                       "    %8) return ;;\n"
                       "    esac\n"
                       "    if [[ $cur == -* ]]; then\n"
                       "        case $command in\n"
                       "        search) COMPREPLY=($(compgen -W \"%9\" -- \"$cur\")) ;;\n"
                       "        get) COMPREPLY=($(compgen -W \"%10\" -- \"$cur\")) ;;\n"
                       "        batch) COMPREPLY=($(compgen -W \"%11\" -- \"$cur\")) ;;\n"
                       "        *) COMPREPLY=($(compgen -W \"%12\" -- \"$cur\")) ;;\n"
                       "        esac\n"
                       "    elif [[ -z $command ]]; then\n"
                       "        COMPREPLY=($(compgen -W \"search get batch\" -- \"$cur\"))\n"
                       "    elif [[ $command == batch ]]; then\n"
                       "        compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                       "    fi\n"
                       "}\n"
                       "complete -F _songdl songdl\n");
    // The valued options without an arm of their own; their arm returns with no suggestions
    // instead of falling through to commands or files. A kind that gains an arm in the script must
    // be excluded here too.
    QStringList otherValues;
    for (const OptionRow& row : optionTable()) {
        if (takesValue(row) && row.kind != ValueKind::Libraries && row.kind != ValueKind::Formats
            && row.kind != ValueKind::Folder && row.kind != ValueKind::File)
            otherValues << dashed(row);
    }
    // The first arg() call fills the nine lowest markers, %1 to %9, and the second %10 to %12; %10
    // is read as ten, not as %1 and a zero. The second call also scans the text put in by the
    // first, so no inserted word may contain a percent sign followed by a digit.
    return script
        .arg(valued.join(QLatin1Char('|')), bashCase(ValueKind::Libraries), libraryWords().join(' '),
             bashCase(ValueKind::Formats), rules::formatLabels().join(' '), bashCase(ValueKind::Folder),
             bashCase(ValueKind::File), otherValues.join(QLatin1Char('|')), bashOptions(&CommandSet::search))
        .arg(bashOptions(&CommandSet::get), bashOptions(&CommandSet::batch), bashOptions(nullptr));
}

QString zshCompletion()
{
    // The #compdef tag has to stay on the first line, where zsh's completion system looks for it.
    // The two arrays must be set before _arguments, whose specs refer to them by name.
    QStringList lines{QStringLiteral("#compdef songdl"),
                      QStringLiteral("# zsh completion for songdl, made from its option table"),
                      QStringLiteral("local -a libraries formats"),
                      QStringLiteral("libraries=(%1)").arg(libraryWords().join(' ')),
                      QStringLiteral("formats=(%1)").arg(rules::formatLabels().join(' ')),
                      QStringLiteral("_arguments -s \\")};
    for (const OptionRow& row : optionTable()) {
        QString description = brief(row);
        // Square brackets delimit the description in an _arguments spec, so those within the text
        // are escaped.
        description.replace(QLatin1Char('['), QStringLiteral("\\[")).replace(QLatin1Char(']'), QStringLiteral("\\]"));
        QString action;
        switch (row.kind) {
        case ValueKind::None:
            break;
        case ValueKind::Libraries:
            // The name stays literal inside the single quotes of the spec and is expanded only
            // when _arguments carries out the action.
            action = QStringLiteral(":library:($libraries)");
            break;
        case ValueKind::Formats:
            action = QStringLiteral(":format:($formats)");
            break;
        case ValueKind::Folder:
            action = QStringLiteral(":folder:_files -/");
            break;
        case ValueKind::File:
            action = QStringLiteral(":file:_files");
            break;
        default:
            // An action of a single space makes zsh show the value's name as a hint and offer no
            // matches; a value name of N gives ":n: ".
            action = QStringLiteral(":%1: ").arg(QString::fromUtf8(row.valueName).toLower());
            break;
        }
        // With two names the braces have to stand outside the quotes, or zsh would not expand them
        // into two specs. Description and action go in through one arg() call, so a %2 within a
        // description is left alone.
        const QStringList names = dashed(row);
        // Both spellings of one option exclude each other; zsh expands {-l,--library}.
        const QString argument = names.size() == 2
            ? QStringLiteral("'(%1 %2)'{%1,%2}").arg(names.at(0), names.at(1))
                + quoted(QStringLiteral("[%1]%2").arg(description, action), QStringLiteral("'\\''"))
            : quoted(names.first() + QStringLiteral("[%1]%2").arg(description, action), QStringLiteral("'\\''"));
        // The trailing backslash carries the _arguments command on to the next line, so the last
        // line added below must end without one.
        lines << QStringLiteral("  %1 \\").arg(argument);
    }
    lines << QStringLiteral("  '1:command:(search get batch)' \\");
    lines << QStringLiteral("  '2:argument:_files'");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString fishCompletion()
{
    // The bare -f turns file names off for the whole command; the batch line turns them on again
    // with -F, as do the options that take a file.
    QStringList lines{QStringLiteral("# fish completion for songdl, made from its option table"),
                      QStringLiteral("complete -c songdl -f"),
                      QStringLiteral("complete -c songdl -n __fish_use_subcommand -a 'search get batch'"),
                      QStringLiteral("complete -c songdl -n '__fish_seen_subcommand_from batch' -F")};
    for (const OptionRow& row : optionTable()) {
        QString line = QStringLiteral("complete -c songdl");
        // An option that all three commands accept needs no condition. Any other is offered before
        // a command is typed and after those that take it: one for search and get ends in
        // "__fish_seen_subcommand_from search get".
        if (!row.commands.search || !row.commands.get || !row.commands.batch) {
            QStringList commands;
            if (row.commands.search)
                commands << QStringLiteral("search");
            if (row.commands.get)
                commands << QStringLiteral("get");
            if (row.commands.batch)
                commands << QStringLiteral("batch");
            line += QStringLiteral(" -n 'not __fish_seen_subcommand_from search get batch; or "
                                   "__fish_seen_subcommand_from %1'")
                        .arg(commands.join(' '));
        }
        // fish takes names without their dashes, so they come straight from the row and not from
        // dashed().
        if (*row.shortName != '\0')
            line += QStringLiteral(" -s ") + QLatin1String(row.shortName);
        line += QStringLiteral(" -l ") + QLatin1String(row.longName);
        switch (row.kind) {
        case ValueKind::None:
            break;
        case ValueKind::Libraries:
            // -x demands a value and rules out file names, leaving just the words given by -a.
            line += QStringLiteral(" -x -a '%1'").arg(libraryWords().join(' '));
            break;
        case ValueKind::Formats:
            line += QStringLiteral(" -x -a '%1'").arg(rules::formatLabels().join(' '));
            break;
        case ValueKind::Folder:
            line += QStringLiteral(" -x -a '(__fish_complete_directories)'");
            break;
        case ValueKind::File:
            // -F is needed besides -r because file names were turned off at the top of the script.
            line += QStringLiteral(" -r -F");
            break;
        default:
            // Without -a nothing is suggested, but fish still knows that the next word is the
            // option's value.
            line += QStringLiteral(" -x");
            break;
        }
        line += QStringLiteral(" -d ") + quoted(brief(row), QStringLiteral("\\'"));
        lines << line;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Gives one line per option in table order, with the value's name repeated after each spelling:
// short name j, long name jobs and value name N give "-j N, --jobs N".
QString manOptionTags()
{
    QStringList lines;
    for (const OptionRow& row : optionTable()) {
        QStringList names;
        for (const QString& name : dashed(row))
            names << (takesValue(row) ? name + QLatin1Char(' ') + QLatin1String(row.valueName) : name);
        lines << names.join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace cli
