// SPDX-License-Identifier: MIT
#pragma once

// What a name stands for, as far as a file songdl writes cares (the archive it appends to,
// the playlist it replaces): only a regular file, or a name nothing stands at yet, can be
// written. A FIFO or a device would block or swallow the lines, a folder or a /proc file
// cannot hold them, and a link would have them written somewhere else than named.
// Linux: lstat, fstat and the file system's type (file_kind_posix.cpp); Windows: the file's
// type and attributes (file_kind_windows.cpp).

#include <QString>

#include <cstdint>

namespace cli::platform {

enum class FileKind { Regular, Missing, Link, Folder, Pipe, Device, ProcessFile, Other };

// What stands at path itself, a link taken as the link and not followed; the name is looked
// at, never opened, so a FIFO is not waited on. Missing also when the system cannot say (the
// write that follows gives the reason then).
FileKind kindAt(const QString& path);
// What an open file (a descriptor, or a Windows HANDLE) is.
FileKind kindOfOpen(std::intptr_t handle);

}  // namespace cli::platform
