// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

enum class Command { Search, Get, Batch };

// One query to look up; batch lines each give one, get and search give one.
struct Query {
    QString key;   // library key ("qq", "kw", ...)
    QString text;  // as typed, sent unchanged
};

struct Options {
    Command command = Command::Search;
    Query query;          // search and get
    QString batchSource;  // batch: a file path (see fromLocalBytes), or "-" for standard input
    QString formatLabel = QStringLiteral("128MP3");
    QList<int> rows{0};  // get: listed rows to fetch, ascending, no repeats
    QString folder;      // where tracks go, as given (default "."; see fromLocalBytes)
    int jobs = 3;
    bool skipExisting = false;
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
};

// The arguments as fromLocalBytes gives them, so that a path keeps its very bytes.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// A library label ("QQ", "酷我", ...) or key ("qq", "kw", ...) to the key.
std::optional<QString> libraryKey(const QString& labelOrKey);

// "0,2-4" to {0, 2, 3, 4}; rows run from 0 to 14. Nothing on a malformed list.
std::optional<QList<int>> parseRows(const QString& rowList);

}  // namespace cli
