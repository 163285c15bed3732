// SPDX-License-Identifier: MIT
#include "rules/name_template.h"

#include "rules/rules.h"

#include <array>
#include <utility>

namespace rules {

namespace {

// Turns a naming template into the folders and file name a track is saved under. Reading goes
// character by character, gathers literal runs and fields for each component, and gives back
// either the template or the problem found. Making the path fills each field with cleaned text or
// its placeholder, joins a component's pieces and cleans the whole again, since literals and the
// seams between pieces can bring in what a cleaned field lacks. The file's name is made before the
// folders, because their budget depends on its size.
constexpr std::array<std::pair<const char16_t*, NameField>, 10> kFields{{
    {u"title", NameField::Title},
    {u"singer", NameField::Singer},
    {u"first_singer", NameField::FirstSinger},
    {u"album", NameField::Album},
    {u"library", NameField::Library},
    {u"format", NameField::Format},
    {u"ext", NameField::Ext},
    {u"id", NameField::Id},
    {u"row", NameField::Row},
    {u"query", NameField::Query},
}};

// The match is exact and case-sensitive: "{Title}" and "{ title }" are unknown fields.
std::optional<NameField> fieldNamed(QStringView name)
{
    for (const auto& [spelled, field] : kFields) {
        if (name == QStringView(spelled))
            return field;
    }
    return std::nullopt;
}

NameTemplateRead problem(NameTemplateProblem::Kind kind, const QString& text = {})
{
    return {std::nullopt, {kind, text}};
}

// The limit to ASCII keeps a name such as "歌:x" from passing as a drive, since isLetter() accepts
// letters of every script.
bool isAbsolute(const QString& text)
{
    const bool drive =
        text.size() >= 2 && text.at(1) == QLatin1Char(':') && text.at(0).isLetter() && text.at(0).unicode() < 0x80;
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('\\')) || drive;
}

// One component's pieces; the text of a component as written, for the messages.
struct ComponentRead {
    QList<NamePiece> pieces;
    // The dot check reads this too; a field stands here as its braces and name, so it never looks
    // like dots.
    QString written;
};

void addLiteral(QList<NamePiece>& pieces, QChar c)
{
    // A new piece starts only at the beginning or after a field, so neighbouring characters share
    // one literal piece.
    if (pieces.isEmpty() || pieces.last().field)
        pieces.append(NamePiece{});
    pieces.last().text += c;
}

// Only "." or "..": a component that would name the folder itself or its parent.
bool onlyDots(const QString& text)
{
    return text == QLatin1String(".") || text == QLatin1String("..");
}

QString joined(const QStringList& singers, const QString& separator)
{
    return singers.join(separator);
}

// A field's text as a name may hold it: read as a tag is, then without what a file name
// cannot hold (its "/" among them). Nothing but dots and spaces reads as nothing.
QString cleanField(const QString& value)
{
    // tagText goes first because it decodes references: "&#47;" becomes "/", which saveWenjian
    // then removes.
    QString clean = saveWenjian(tagText(value));
    clean.remove(QChar(0));
    // saveWenjian drops only the leading dots, so ". ." arrives here as " ." and still has to
    // count as empty.
    bool onlyDotsAndSpaces = true;
    for (const QChar c : clean) {
        if (c != QLatin1Char('.') && !c.isSpace())
            onlyDotsAndSpaces = false;
    }
    return onlyDotsAndSpaces ? QString() : clean;
}

QString fieldValue(NameField field, const NameFields& fields, const QString& separator)
{
    switch (field) {
    case NameField::Title:
        return fields.title;
    case NameField::Singer: {
        QStringList clean;
        for (const QString& singer : fields.singers) {
            // Singers that clean to nothing are left out before joining, so "A", "" and "B" give
            // "A, B" with no doubled separator.
            if (const QString one = cleanField(singer); !one.isEmpty())
                clean.append(one);
        }
        return joined(clean, separator);
    }
    case NameField::FirstSinger:
        // An empty list gives an empty string here, which later becomes the placeholder.
        return fields.singers.value(0);
    case NameField::Album:
        return fields.album;
    case NameField::Library:
        return fields.library;
    case NameField::Format:
        return fields.format;
    case NameField::Ext:
        return fields.ext;
    case NameField::Id:
        return fields.id;
    case NameField::Row:
        return fields.row;
    case NameField::Query:
        return fields.query;
    }
    return {};
}

// A component's text made a file name: what a name cannot hold gone, no white space at the
// ends, no leading dot; cut to budget bytes, its suffix (".ext" of the file) kept whole.
QString cleanComponent(const QString& text, const QString& suffix, qsizetype budget, bool windowsRules)
{
    QString clean = saveWenjian(text);
    // saveWenjian deliberately keeps NUL, and literal text or the separator could carry one this
    // far.
    clean.remove(QChar(0));
    clean = clean.trimmed();
    // Trimming can uncover another dot, and removing a dot another space, so both repeat until
    // neither leads.
    while (clean.startsWith(QLatin1Char('.')))
        clean = clean.mid(1).trimmed();
    QString stem = clean;
    QString kept;
    // The suffix is set aside before the cut so that a long title cannot push the extension off
    // the end.
    if (!suffix.isEmpty() && clean.endsWith(suffix) && clean.size() > suffix.size()) {
        stem = clean.left(clean.size() - suffix.size());
        kept = suffix;
    }
    // With a budget of 200 and ".MP3" taking 4 bytes, the stem gets 196, room for 65 Chinese
    // characters of 3 bytes each. The floor of 1 keeps the budget positive under a very long
    // suffix.
    const qsizetype stemBudget = std::max<qsizetype>(1, budget - kept.toUtf8().size());
    clean = shortened(stem, stemBudget).trimmed() + kept;
    if (clean.isEmpty() || onlyDots(clean))
        clean = kEmptyComponentPlaceholder;
    // Comes after the cut, which may itself leave a dot at the end of a name.
    if (windowsRules)
        clean = windowsSafeName(clean);
    return clean;
}

}  // namespace

NameTemplateRead readNameTemplate(const QString& text)
{
    if (text.isEmpty())
        return problem(NameTemplateProblem::Kind::Empty);
    if (isAbsolute(text))
        return problem(NameTemplateProblem::Kind::Absolute, text);
    // Starts with one empty component, so last() is valid from the first character on.
    QList<ComponentRead> components{{}};
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        // Fetched anew for each character, because the append at a "/" may move the list's
        // elements.
        ComponentRead& component = components.last();
        const bool doubled = at + 1 < text.size() && text.at(at + 1) == c;
        // Doubled braces are tested before fields, taking pairs from the left: "{{{title}}}" reads
        // as a literal "{", the field, then a literal "}".
        if ((c == QLatin1Char('{') || c == QLatin1Char('}')) && doubled) {
            addLiteral(component.pieces, c);
            component.written += QString(2, c);
            ++at;
        } else if (c == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), at + 1);
            const qsizetype nextOpen = text.indexOf(QLatin1Char('{'), at + 1);
            // Another "{" before the next "}" also means the first was left open, as in
            // "{title{ext}".
            if (close < 0 || (nextOpen >= 0 && nextOpen < close))
                return problem(NameTemplateProblem::Kind::UnclosedBrace, text.mid(at));
            const QString name = text.mid(at + 1, close - at - 1);
            const auto field = fieldNamed(name);
            if (!field)
                return problem(NameTemplateProblem::Kind::UnknownField, name);
            component.pieces.append(NamePiece{{}, field});
            component.written += text.mid(at, close - at + 1);
            // Lands on the closing brace, which the loop's own step then passes.
            at = close;
        } else if (c == QLatin1Char('}')) {
            return problem(NameTemplateProblem::Kind::StrayBrace, text.mid(at));
        } else if (c == QLatin1Char('/')) {
            components.append(ComponentRead{});
        } else {
            addLiteral(component.pieces, c);
            component.written += c;
        }
    }
    if (components.size() > kMaxTemplateFolders + 1)
        return problem(NameTemplateProblem::Kind::TooDeep, QString::number(kMaxTemplateFolders));
    NameTemplate read;
    for (const ComponentRead& component : components) {
        // No pieces means nothing was written between two slashes or after the last one. A
        // component of spaces has a piece and passes; cleanComponent gives it the placeholder
        // later.
        if (component.pieces.isEmpty())
            return problem(NameTemplateProblem::Kind::EmptyComponent, text);
        if (onlyDots(component.written.trimmed()))
            return problem(NameTemplateProblem::Kind::DotComponent, component.written);
        read.components.append(component.pieces);
    }
    read.appendExt = true;
    // Only the file's own component counts: "{ext}/{title}" still gets the extension appended.
    for (const NamePiece& piece : read.components.last()) {
        if (piece.field == NameField::Ext)
            read.appendExt = false;
    }
    // The problem keeps its default kind, Empty, on success too, so only nameTemplate tells the
    // two outcomes apart.
    return {read, {}};
}

QString fieldPlaceholder(NameField field)
{
    switch (field) {
    case NameField::Title:
        return QStringLiteral("未知标题");
    case NameField::Singer:
    case NameField::FirstSinger:
        return QStringLiteral("未知歌手");
    case NameField::Album:
        return QStringLiteral("未知专辑");
    case NameField::Row:
        return {};
    default:
        return QStringLiteral("未知");
    }
}

QStringList templatedPath(const NameTemplate& nameTemplate, const NameFields& fields, const QString& singerSeparator,
                          bool windowsRules)
{
    QStringList texts;
    for (const QList<NamePiece>& pieces : nameTemplate.components) {
        QString text;
        for (const NamePiece& piece : pieces) {
            if (!piece.field) {
                text += piece.text;
                continue;
            }
            // The joined singers are cleaned one by one; the separator is the user's own.
            const QString value = fieldValue(*piece.field, fields, singerSeparator);
            // The joined text skips tagText, which would squeeze the separator's spaces, but still
            // loses forbidden characters: "A" and "B" joined by "/" become "AB".
            const QString clean = *piece.field == NameField::Singer ? saveWenjian(value) : cleanField(value);
            text += clean.isEmpty() ? fieldPlaceholder(*piece.field) : clean;
        }
        texts.append(text);
    }
    const QString ext = cleanField(fields.ext);
    // Without an extension not even the dot is appended, whereas a written {ext} becomes its
    // placeholder.
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    if (nameTemplate.appendExt)
        texts.last() += suffix;

    const qsizetype folders = texts.size() - 1;
    QStringList path;
    path.append(cleanComponent(texts.last(), suffix, kFileNameBytes, windowsRules));
    // The folders share what the file's name leaves of the whole budget.
    const qsizetype left = kRelativePathBytes - path.last().toUtf8().size() - folders;
    // Each folder costs one byte for its "/". A 200-byte file name under 8 folders leaves 1000 -
    // 200 - 8 = 792 bytes, so 99 for each; under 3 folders the share is 265 and the cap of 200
    // applies.
    const qsizetype folderBudget = folders > 0 ? std::min<qsizetype>(kFileNameBytes, left / folders) : 0;
    for (qsizetype i = 0; i < folders; ++i)
        path.insert(i, cleanComponent(texts.at(i), {}, folderBudget, windowsRules));
    return path;
}

}  // namespace rules
