// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The file names Windows refuses beyond the nine characters the text rules remove. A pure
// rule, built and tested on every system; the track file's name takes it where the system
// is Windows, so a name Linux accepts keeps its form there.
namespace rules {

#ifdef Q_OS_WIN
inline constexpr bool kSystemRefusesWindowsNames = true;
#else
inline constexpr bool kSystemRefusesWindowsNames = false;
#endif

// name made one Windows accepts as a file name: without dots and spaces at its end (Windows
// drops them; "_" when nothing is left), and when what comes before the first dot (trailing
// spaces aside) is a device name, CON PRN AUX NUL CONIN$ CONOUT$ COM0-COM9 LPT0-LPT9 (the
// superscript ¹ ² ³ too) in any case, with "_" after the device name: "con.MP3" becomes
// "con_.MP3". Every other name stays as it is.
QString windowsSafeName(const QString& name);

// What two paths of one folder share when they name the same file: the path itself, or on
// Windows, where names differ in case only are one file, the path in one case.
QString sameFileKey(const QString& path, bool windowsRules = kSystemRefusesWindowsNames);

// A name as the file system stores it, as bytes: on Linux the locale's encoding
// (QFile::encodeName: what cannot be written differs from what was asked), on Windows the
// UTF-16 name itself, given as UTF-8 (QFile::encodeName there is the ANSI code page, which
// has no Chinese).
QByteArray storedBytes(const QString& name);

}  // namespace rules
