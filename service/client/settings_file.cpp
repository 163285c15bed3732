// SPDX-License-Identifier: MIT
#include "client/settings_file.h"

#include "platform/settings_source.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace service {

namespace {

// [General] is QSettings' name for the keys before any section.
bool isGeneral(const QString& section)
{
    // Case is ignored, so keys under [general] or [GENERAL] join the ones written before any
    // section.
    return section.isEmpty() || section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
}

bool sameSection(const QString& a, const QString& b)
{
    return (isGeneral(a) && isGeneral(b)) || a.compare(b, Qt::CaseInsensitive) == 0;
}

// Strips one surrounding pair of double quotes and resolves the escapes inside. A value without
// both quotes comes back as it is, backslashes included.
QByteArray unquoted(const QByteArray& value)
{
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
        return value;
    QByteArray plain;
    for (qsizetype i = 1; i < value.size() - 1; ++i) {
        char c = value.at(i);
        if (c == '\\' && i + 1 < value.size() - 1) {
            c = value.at(++i);
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        plain.append(c);
    }
    return plain;
}

// The known name a name is a near miss of (the nearest; of two as near, the first listed);
// nothing when it is one of them or far from all. The nearest, so that the answer does not
// hang on the order a program lists its names in.
std::optional<QString> nearMissOf(const QString& name, const QStringList& known)
{
    std::optional<QString> near;
    // An exclusive bound: distances 1 and 2 count as near, 3 is already far. service-host is 1
    // away from service_host.
    int nearest = 3;
    for (const QString& candidate : known) {
        const int distance = editDistance(name, candidate);
        // An exact match, letter case aside, ends the search even if an earlier candidate was
        // near: a valid name is no near miss.
        if (distance == 0)
            return std::nullopt;
        if (distance < nearest) {
            nearest = distance;
            near = candidate;
        }
    }
    return near;
}

}  // namespace

// A usable file comes back parsed with an empty problem; anything refused comes back with a
// problem text and no entries, which loadSettings checks before it looks up a value.
SettingsFile SettingsFile::read(const QString& path)
{
    using Kind = platform::SettingsSource::Kind;
    platform::SettingsSource source(path);
    const auto refused = [&path](const QString& why) {
        SettingsFile file;
        file.problem_ = QCoreApplication::translate("SettingsText", "the settings file %1 %2").arg(path, why);
        return file;
    };
    const auto tooLarge = [&refused](qint64 size) {
        return refused(
            // The size picks the noun's form; it goes in as an argument, past the int range
            // Qt's count takes.
            QCoreApplication::translate("SettingsText", "is larger than %1 MiB (%2 bytes); settings take a few lines",
                                        nullptr, int(std::min<qint64>(size, std::numeric_limits<int>::max())))
                .arg(kSettingsFileMostBytes >> 20)
                .arg(size));
    };
    // The source is captured by reference, so its error is asked for when the lambda runs. That
    // lets it serve both a source that could not be opened and a read that fails later.
    const auto unreadable = [&refused, &source] {
        return refused(QCoreApplication::translate("SettingsText", "cannot be read: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(source.error()))));
    };
    switch (source.kind()) {
    case Kind::Regular:
        break;
    // No file means no settings and no problem, so the environment variables alone can still
    // configure the program.
    case Kind::Missing:
        return {};
    case Kind::Folder:
        return refused(QCoreApplication::translate("SettingsText", "is a folder, not a file"));
    case Kind::Pipe:
        return refused(QCoreApplication::translate("SettingsText", "is a pipe, not a regular file"));
    case Kind::Device:
        return refused(QCoreApplication::translate("SettingsText", "is a device, not a regular file"));
    case Kind::NotAFile:
        return refused(QCoreApplication::translate("SettingsText", "is not a regular file"));
    case Kind::Unreadable:
        return unreadable();
    }
    if (source.size() > kSettingsFileMostBytes)
        return tooLarge(source.size());
    // One byte past the bound tells a file that grew since (or a /proc file, which says it
    // holds none) from one that fits.
    QByteArray bytes(kSettingsFileMostBytes + 1, Qt::Uninitialized);
    qint64 got = 0;
    // One read may deliver less than was asked for, so the loop goes on until the buffer is full,
    // the source ends (0) or a read fails (below 0).
    while (got < bytes.size()) {
        const qint64 read = source.read(bytes.data() + got, bytes.size() - got);
        if (read < 0)
            return unreadable();
        if (read == 0)
            break;
        got += read;
    }
    // Reading stops one byte past the bound, so the count read can understate the file; the larger
    // of it and the source's size is reported.
    if (got > kSettingsFileMostBytes)
        return tooLarge(std::max(got, source.size()));
    // The buffer was allocated uninitialized. Its unread tail must go before the checks below and
    // parse() look at the bytes.
    bytes.truncate(got);
    // Every line of UTF-16 has NUL bytes in it, and a key would never match: said as a whole.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return refused(QCoreApplication::translate("SettingsText", "is UTF-16 text; save it as UTF-8"));
    // This also catches UTF-16 without a byte order mark. It comes after the check for the marks,
    // which can name the encoding exactly.
    if (bytes.contains('\0'))
        return refused(QCoreApplication::translate("SettingsText", "holds NUL bytes; save it as UTF-8 text"));
    return parse(bytes);
}

// Collects entries in file order and has no failure of its own: a line without a key or an equals
// sign is skipped. Duplicate keys are all kept, and value() picks among them.
SettingsFile SettingsFile::parse(const QByteArray& bytes)
{
    SettingsFile file;
    QString section;
    // A UTF-8 byte order mark left in place would become part of the first key or hide the bracket
    // of the first section.
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    for (const QByteArray& raw : text.split('\n')) {
        // Trimming also removes the carriage return that a CRLF file leaves at the end of each
        // line.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            // A header without its closing bracket takes the rest of the line, as a length of -1
            // means up to the end: "[songdl" still opens songdl.
            section = QString::fromUtf8(line.mid(1, close < 0 ? -1 : close - 1).trimmed());
            // Each section is listed once, in its first spelling, so that nearMissWarnings does
            // not repeat itself for a section opened twice.
            const bool seen = std::any_of(file.sections_.begin(), file.sections_.end(),
                                          [&section](const QString& name) { return sameSection(name, section); });
            if (!seen && !isGeneral(section))
                file.sections_.append(section);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        // The line is split at its first equals sign, so a=b=c gives a the value b=c. The value
        // stays raw bytes for utf8Text() to judge later. [General] is stored as an empty section,
        // which the near-miss functions test for.
        file.entries_.append({isGeneral(section) ? QString() : section, QString::fromUtf8(key),
                              unquoted(line.mid(equals + 1).trimmed())});
    }
    return file;
}

// Searches from the end, so the last of several equal keys wins. A key written with nothing after
// the equals sign gives an empty value, not nullopt.
std::optional<QByteArray> SettingsFile::value(const QString& section, const QString& key) const
{
    for (auto entry = entries_.crbegin(); entry != entries_.crend(); ++entry) {
        if (sameSection(entry->section, section) && entry->key.compare(key, Qt::CaseInsensitive) == 0)
            return entry->value;
    }
    return std::nullopt;
}

QStringList windowKeys()
{
    return {QStringLiteral("service_host"), QStringLiteral("cookie_token"), QStringLiteral("write_tags")};
}

std::optional<QString> utf8Text(const QByteArray& value)
{
    // Stateless makes a sequence cut off at the end of the value an error instead of a state kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString is what runs it. With auto
    // here, hasError() would be asked before anything was decoded.
    QString text = decoder.decode(value);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Text that is neither spelling, empty text included, gives nullopt, so the caller can refuse it
// instead of taking it for false.
std::optional<bool> parseSwitch(const QString& text)
{
    static const char* const on[] = {"true", "yes", "on", "1"};
    static const char* const off[] = {"false", "no", "off", "0"};
    for (const char* spelling : on) {
        if (text.compare(QLatin1String(spelling), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const char* spelling : off) {
        if (text.compare(QLatin1String(spelling), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

// The error text for a refused switch; it has to name the same spellings as the two tables in
// parseSwitch().
QString switchSpellings()
{
    return QCoreApplication::translate("SettingsText", "true or false (yes/no, on/off, 1/0)");
}

// The Levenshtein distance, letter case ignored: the fewest insertions, deletions and replacements
// that turn one text into the other. A single row of the table is kept and overwritten for each
// character of x.
int editDistance(const QString& a, const QString& b)
{
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    std::vector<int> row(size_t(y.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        // Holds the value up and to the left, which the row itself loses as soon as that cell is
        // overwritten.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// Gives the name as the file spells it. Each name is measured against all window keys, so one that
// lies nearer to another key is not claimed for this one.
std::optional<QString> nearMissKey(const SettingsFile& file, const QString& key)
{
    for (const SettingsFile::Entry& entry : file.entries()) {
        if (entry.section.isEmpty() && nearMissOf(entry.key, windowKeys()) == key)
            return entry.key;
    }
    return std::nullopt;
}

QStringList nearMissWarnings(const SettingsFile& file, const QString& iniPath, const QStringList& songdlKeys)
{
    QStringList warnings;
    const QString songdl = QLatin1String(kSongdlSection);
    for (const QString& section : file.sections()) {
        if (const auto known = nearMissOf(section, {songdl, QStringLiteral("General")}))
            warnings << QCoreApplication::translate(
                            "SettingsText",
                            "warning: [%1] in %2 is no section either program reads, left alone; "
                            "[%3] is meant?")
                            .arg(section, iniPath, *known);
    }
    const QStringList window = windowKeys();
    for (const SettingsFile::Entry& entry : file.entries()) {
        // Keys inside a named section are not judged here.
        if (!entry.section.isEmpty())
            continue;
        // The window's keys come first, so they win when a songdl key is equally near.
        const auto known = nearMissOf(entry.key, window + songdlKeys);
        if (!known)
            continue;
        // A songdl key belongs in [songdl]: the warning says where.
        const QString meant = window.contains(*known)
            ? *known
            : QCoreApplication::translate("SettingsText", "%1 in [%2]").arg(*known, songdl);
        warnings << QCoreApplication::translate("SettingsText",
                                                "warning: %1 in %2 is no setting, left alone; %3 is meant?")
                        .arg(entry.key, iniPath, meant);
    }
    return warnings;
}

}  // namespace service
