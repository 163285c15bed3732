// SPDX-License-Identifier: MIT
#include "rules/rules.h"

#include "rules/media_table.h"

#include <QChar>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace rules {

// The boxes' lists and the two look-ups, all from the one table (rules/media_table.h).
const QStringList& libraryLabels()
{
    static const QStringList labels = [] {
        QStringList all;
        for (const Library& library : kLibraries)
            all << tableText(library.label);
        return all;
    }();
    return labels;
}

const QStringList& formatLabels()
{
    static const QStringList labels = [] {
        QStringList all;
        for (const Format& format : kFormats)
            all << tableText(format.label);
        return all;
    }();
    return labels;
}

// dict_sousuo ("search table"): the six libraries, label shown to key sent.
std::optional<QString> dict_sousuo(const QString& label)
{
    const Library* library = libraryByLabel(label);
    return library ? std::optional<QString>(tableText(library->key)) : std::nullopt;
}

QString libraryLabel(const QString& key)
{
    const Library* library = libraryByKey(key);
    return library ? tableText(library->label) : key;
}

// geshi_dict ("format table"): the five formats, label shown to file extension.
std::optional<QString> geshi_dict(const QString& label)
{
    const Format* format = formatByLabel(label);
    return format ? std::optional<QString>(tableText(format->extension)) : std::nullopt;
}

QString cutTitle(const QString& songname)
{
    static const QRegularExpression markup(QStringLiteral("<sup[^\\n]*"));
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]"));
    // Ten code points: a character outside the BMP counts once and is never split. Ten code
    // points take at most twenty UTF-16 units, so only those are decoded, however long the name.
    const QList<uint> points = QStringView(songname).left(20).toUcs4();
    const qsizetype kept = std::min<qsizetype>(points.size(), 10);
    QString title = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kept);
    title.remove(markup);
    title.remove(lineBreaks);
    return title;
}

QString resultRow(int number, const QString& singer, const QString& title, const QString& album)
{
    return QString::number(number) + QLatin1Char(':') + singer + QStringLiteral("  ") + title
        + QStringLiteral("  专辑：  ") + album;
}

QString sorryRow(const QString& formatLabel)
{
    return QStringLiteral("抱歉。。。此音乐无%1格式，建议选择128MP3").arg(formatLabel);
}

DigitRun firstDigitRun(const QString& row)
{
    DigitRun run;
    qsizetype value = 0;
    bool overflow = false;
    for (const char32_t point : QStringView(row).toUcs4()) {
        const bool isDigit = QChar::category(point) == QChar::Number_DecimalDigit;
        if (!isDigit) {
            if (run.present)
                break;
            continue;
        }
        run.present = true;
        const int digit = QChar::digitValue(point);
        if (value > (std::numeric_limits<qsizetype>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (run.present && !overflow)
        run.value = value;
    return run;
}

namespace {

// Characters that make text read as something else: control characters (line breaks
// among them), the line and paragraph separators, and the explicit direction embeddings,
// overrides and isolates (U+202A-U+202E, U+2066-U+2069).
bool misleads(QChar c)
{
    const QChar::Category category = c.category();
    const char16_t code = c.unicode();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph || (code >= 0x202A && code <= 0x202E)
        || (code >= 0x2066 && code <= 0x2069);
}

// Where the code point starting at `at` ends: a surrogate pair is one code point.
qsizetype codePointEnd(QStringView text, qsizetype at)
{
    const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
    return at + (pair ? 2 : 1);
}

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

}  // namespace

QString singerOrAlbum(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown) {
        if (misleads(c))
            c = QLatin1Char(' ');
    }
    return shown;
}

QString shownSingerOrAlbum(QStringView text)
{
    // Cut first: the text may be millions of characters long.
    qsizetype end = 0;
    for (qsizetype points = 0; points < kShownCodePoints && end < text.size(); ++points)
        end = codePointEnd(text, end);
    return singerOrAlbum(text.left(end).toString());
}

namespace {

// The text of one character reference (the part between "&" and ";"), or nothing for one
// that names no character this program knows: it then stays as the service wrote it.
std::optional<QString> referencedCharacter(QStringView name)
{
    static constexpr std::array<std::pair<const char16_t*, char16_t>, 6> named{{
        {u"amp", u'&'},
        {u"lt", u'<'},
        {u"gt", u'>'},
        {u"quot", u'"'},
        {u"apos", u'\''},
        {u"nbsp", u' '},
    }};
    for (const auto& [entity, character] : named) {
        if (name == QStringView(entity))
            return QString(QChar(character));
    }
    if (!name.startsWith(u'#'))
        return std::nullopt;
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    bool ok = false;
    const uint point = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    if (!ok || point == 0 || point > 0x10FFFF || QChar::isSurrogate(point))
        return std::nullopt;
    const char32_t code = point;
    return QString::fromUcs4(&code, 1);
}

}  // namespace

QString tagText(QStringView text)
{
    // An element's tag: a name after "<" or "</", attributes up to ">". A lone "<" is text.
    static const QRegularExpression element(QStringLiteral("</?[A-Za-z][A-Za-z0-9]*(?:\\s[^<>]*)?/?>"));
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z]{2,8});"));
    QString plain = text.left(kTagSourceMax).toString();
    plain.replace(element, QStringLiteral(" "));
    // Decoded after the mark-up is gone: "&lt;b&gt;" is text that reads "<b>", not mark-up.
    QString decoded;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = reference.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        decoded += QStringView(plain).mid(from, match.capturedStart() - from);
        decoded += referencedCharacter(match.capturedView(1)).value_or(match.captured());
        from = match.capturedEnd();
    }
    decoded += QStringView(plain).mid(from);
    return singerOrAlbum(decoded).simplified();
}

QString saveWenjian(const QString& saveName)
{
    // Character by character: a regular expression skips the whole name when it holds a
    // lone surrogate (which JSON text like "\udfb5" gives), keeping "/" and "..".
    static const QString forbidden = QStringLiteral(R"(\/:*?"<>|)");
    QString name = saveName;
    name.removeIf([](QChar c) {
        // A NUL stays, so that the save refuses the name rather than saving another one.
        return forbidden.contains(c) || (misleads(c) && c != QChar(0));
    });
    // A name starting with a dot would be a hidden file.
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    return name.mid(dots);
}

// The longest start of name within budget bytes of UTF-8, never splitting a character and,
// unless that would leave nothing, not a grapheme (a letter and its accents) either.
QString shortened(const QString& name, qsizetype budget)
{
    if (utf8Size(name) <= budget)
        return name;
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype at = 0; at < name.size();) {
        const qsizetype next = codePointEnd(name, at);
        bytes += utf8Size(QStringView(name).sliced(at, next - at));
        if (bytes > budget)
            break;
        at = next;
        end = at;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    graphemes.setPosition(end);
    if (!graphemes.isAtBoundary() && graphemes.toPreviousBoundary() > 0)
        end = graphemes.position();
    return name.left(end);
}

QString trackFileName(const QString& saveName, const QString& extension, bool windowsRules)
{
    const QString suffix = QLatin1Char('.') + extension;
    const qsizetype budget = std::max<qsizetype>(0, kFileNameBytes - utf8Size(suffix));
    const QString name = shortened(saveWenjian(saveName), budget) + suffix;
    return windowsRules ? windowsSafeName(name) : name;
}

}  // namespace rules
