// SPDX-License-Identifier: MIT
#pragma once

// Names of folders and the program's arguments, where the systems differ: on Linux a name is
// bytes, kept without loss as cli/local_names.h says (folders_posix.cpp); on Windows it is
// UTF-16 text, which a QString holds as it is (folders_windows.cpp).

#include <QString>
#include <QStringList>

#include <memory>

namespace service {
class TrackFolder;
}

namespace cli::platform {

// The program's arguments, the program's name first. Linux: argv's bytes (a folder's name
// may not be UTF-8); Windows: the UTF-16 command line (argv is in the ANSI code page there).
QStringList programArguments(int argc, char** argv);

// The current folder's path; empty when unknown.
QString currentFolder();

// Makes the folder and any missing above it; true when it is there.
bool makeFolders(const QString& path);

// Opens the folder for the tracks to be saved in, by the very bytes of its name on Linux;
// their paths in reports begin with shownPath. isOpen() is false when it cannot be opened.
std::shared_ptr<const service::TrackFolder> openFolder(const QString& path, const QString& shownPath);

}  // namespace cli::platform
