// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace cli {

// What an option's value is, for the parser's checks, the help's placeholder and what a shell
// offers to complete it with.
enum class ValueKind { None, Number, Libraries, Formats, Rows, Folder, File, Rate, Url, Template, Text };

// The commands an option acts in.
struct CommandSet {
    bool search = false;
    bool get = false;
    bool batch = false;
};

// One option of songdl: everything the parser, the settings reader, the help, the man page's
// check and the shell completions know of it. The texts are English, translated through
// Text::tr when shown.
struct OptionRow {
    const char* longName;     // "library"
    const char* shortName;    // "l"; "" for none
    const char* settingsKey;  // the key in [songdl] of the settings file; "" for none
    ValueKind kind;
    const char* valueName;     // "LIBRARY"; "" for a switch
    const char* defaultValue;  // as the parser reports it when the option is not given; "" for none
    CommandSet commands;
    const char* help;
};

// Every option, in the order the help and the man page list them.
const QList<OptionRow>& optionTable();

// The row of a long name; nullptr when there is none.
const OptionRow* optionRow(const QString& longName);

// The keys songdl reads in [songdl], in the table's order.
QStringList settingsKeys();

// The long option an unknown one is a near miss of (one or two edits, or the start of just
// one), like "retry" for "retries"; empty when none is near.
QString nearestOption(const QString& unknown);

}  // namespace cli
