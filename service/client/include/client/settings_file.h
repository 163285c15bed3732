// SPDX-License-Identifier: MIT
#pragma once

// The settings file read as it is written, for the window and songdl alike. QSettings' INI
// reader is not used: it takes ";" for a comment anywhere in a line (output=a;b would be the
// folder "a") and drops bytes that are not UTF-8, so a value would not be the one written.
//
// A line is a comment when its first character, after spaces, is ";" or "#"; "[name]" starts
// a section; "key=value" sets a key, spaces around the key and the value left out. A value
// wholly in double quotes loses them, and inside them \" \\ \n \r \t are read as QSettings
// reads them. Section and key names match whatever their case; [General] is the keys before
// any section, as for QSettings.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace service {

class SettingsFile {
public:
    struct Entry {
        QString section;  // as written; empty for the keys before any section
        QString key;      // as written
        QByteArray value;
    };

    // A missing file reads as an empty one. One that cannot be used (not a regular file,
    // larger than kSettingsFileMostBytes, unreadable, UTF-16) reads as an empty one with a
    // problem.
    static SettingsFile read(const QString& path);
    // Why the file cannot be used, as one line naming it; empty when it can or is missing.
    const QString& problem() const { return problem_; }
    // The bytes of the key in the section (empty: the keys before any section); the last one
    // when the file sets it twice.
    std::optional<QByteArray> value(const QString& section, const QString& key) const;
    // The keys, in the file's order.
    const QList<Entry>& entries() const { return entries_; }
    // The sections' names as written, each once, in the file's order.
    const QStringList& sections() const { return sections_; }

    static SettingsFile parse(const QByteArray& bytes);

private:
    QList<Entry> entries_;
    QStringList sections_;
    QString problem_;
};

// A settings file holds a few lines: a larger one is refused rather than read for seconds.
inline constexpr qint64 kSettingsFileMostBytes = 1024 * 1024;

// The names both programs read, for the warnings on a near miss.
inline constexpr char kSongdlSection[] = "songdl";
QStringList windowKeys();  // before any section

// The value as text; nothing when it is not UTF-8.
std::optional<QString> utf8Text(const QByteArray& value);

// A switch in the spellings both programs take: true/false, yes/no, on/off, 1/0, any case.
std::optional<bool> parseSwitch(const QString& text);
// Those spellings as a message lists them.
QString switchSpellings();

// The number of single-character edits from one name to the other, case aside.
int editDistance(const QString& a, const QString& b);

// The key before any section that is a near miss of that known key (service-host= for
// service_host), as the file spells it; nothing when none is.
std::optional<QString> nearMissKey(const SettingsFile& file, const QString& key);

// One warning line for each section and each key before any section whose name no program
// knows but is a near miss (1 or 2 edits) of one that is: [songd], fromat=. Keys inside
// [songdl] are songdl's to warn of. songdlKeys: the keys songdl reads in [songdl], which its
// option table knows, not this library.
QStringList nearMissWarnings(const SettingsFile& file, const QString& iniPath, const QStringList& songdlKeys);

}  // namespace service
