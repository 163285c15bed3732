// SPDX-License-Identifier: MIT
#pragma once

#include "rules/windows_names.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// songdl's name templates: "{singer}/{album}/{title}.{ext}" read once, then made into a
// track's path under the output folder, one cleaned name for each folder and the file.
namespace rules {

enum class NameField { Title, Singer, FirstSinger, Album, Library, Format, Ext, Id, Row, Query };

// One piece of a template's component: literal text, or a field.
struct NamePiece {
    QString text;  // the literal text (braces already unescaped), when field is empty
    std::optional<NameField> field;
};

// A template read: its components between the "/"s, the last one the file's name.
struct NameTemplate {
    QList<QList<NamePiece>> components;
    bool appendExt = false;  // the last component has no {ext}: "." and the extension follow it
};

// Why a template cannot be used; text names what is wrong in it (the field, the component).
struct NameTemplateProblem {
    enum class Kind { Empty, Absolute, UnknownField, UnclosedBrace, StrayBrace, EmptyComponent, DotComponent, TooDeep };
    Kind kind = Kind::Empty;
    QString text;
};

// Folders a template may have before the file's name.
inline constexpr int kMaxTemplateFolders = 8;

// Reads a template: "{field}" is a field, "{{" and "}}" a literal brace, "/" goes between
// folders. Nothing and why when it is empty, absolute ("/x", "\x", "C:x"), names a field
// that is not one, leaves a brace open or a "}" alone, has an empty component or a "." or
// ".." component, or more than kMaxTemplateFolders folders.
struct NameTemplateRead {
    std::optional<NameTemplate> nameTemplate;
    NameTemplateProblem problem;
};
NameTemplateRead readNameTemplate(const QString& text);

// The fields of one track, as the service gave them (cleaned by templatedPath).
struct NameFields {
    QString title;
    QStringList singers;  // every singer, in credit order
    QString album;
    QString library;  // the library's label ("QQ")
    QString format;   // the format label taken ("320MP3")
    QString ext;      // the extension of the file ("MP3")
    QString id;       // the song id
    QString row;      // the search row, empty when there is none
    QString query;    // the query typed
};

// What an empty field becomes (a row without one stays empty): 未知标题 for the title,
// 未知歌手 for the singers, 未知专辑 for the album, 未知 for the others.
QString fieldPlaceholder(NameField field);
// What a component that is empty once cleaned becomes.
inline const QString kEmptyComponentPlaceholder = QStringLiteral("未命名");

// Budget of the whole relative path in UTF-8 bytes: well inside what a path may hold, with
// room for the output folder before it.
inline constexpr qsizetype kRelativePathBytes = 1000;

// The components of a track's path under the output folder, each a safe file name: a field
// read as tagText says (mark-up gone, references decoded), its "/" and the other characters
// saveWenjian removes gone, so that it never adds a component; a field that is empty (or only
// dots and spaces) is its placeholder. Each component then loses those characters, its white
// space at both ends and its leading dots; it is cut to kFileNameBytes (the last one keeps
// its ".ext") and, with windowsRules, made a name Windows accepts. The folders are shortened
// further when the whole path would pass kRelativePathBytes. No component is empty, "." or "..".
QStringList templatedPath(const NameTemplate& nameTemplate, const NameFields& fields, const QString& singerSeparator,
                          bool windowsRules = kSystemRefusesWindowsNames);

}  // namespace rules
