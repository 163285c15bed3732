// SPDX-License-Identifier: MIT
#pragma once

// The operating system's side of a track file (core/track_file.h keeps the order of the
// steps): a folder held open, a temporary file in it, and the one-step move of that file
// over the final name. track_storage_posix.cpp is the Linux form, track_storage_windows.cpp
// the Windows one; CMake builds the one of the target system. A call that fails leaves its
// reason in errno (the Windows form turns the system's error code into the errno value
// of the same meaning: ENOSPC, EACCES, EBUSY, EFBIG ...).

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace service::platform {

// An open folder or file: a descriptor on Linux, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

enum class Outcome {
    Done,
    NameTaken,  // a file of that name is there already
    InUse,      // another program holds the file at the final name open (Windows)
    Failed,
};

Handle openFolder(const QString& folder);
// The folder of that name in folder, opened relative to it and never through a link (a
// junction or other reparse point on Windows): ELOOP when a link stands there, ENOTDIR
// when something that is no folder does. With create it is made first when missing.
// Closed with closeFolder.
Handle openSubfolder(Handle folder, const QString& name, bool create);
// A file without a name, gone by itself when the program ends before naming it; kNoHandle
// where the system has no such thing.
Handle createUnnamed(Handle folder);
// A new file of that name, created by this program (never through a link); a Windows file
// is marked to go when the program ends before it is named.
Outcome createNamed(Handle folder, const QByteArray& name, Handle& file);
// Writes all size bytes at offset (the file grows as needed); false when any could not be.
bool writeAt(Handle file, qint64 offset, const char* data, qint64 size);
// Reads exactly size bytes at offset; false when the file has fewer or the read fails.
bool readAt(Handle file, qint64 offset, char* data, qint64 size);
// Sets the file's length: bytes past it go, a longer file reads zeros there.
bool truncateTo(Handle file, qint64 size);
bool flushToDisk(Handle file);
// Gives an unnamed file its first name (Linux only: createUnnamed never succeeds elsewhere).
Outcome nameUnnamed(Handle folder, Handle file, const QByteArray& name);
// Moves the flushed temporary file over finalName (in the system's own encoding of names:
// the locale's bytes on Linux, UTF-16 on Windows) in one step: whatever stands there is
// replaced, a link (or junction) itself and never what it points to. Closes file on
// systems that cannot move an open file; file is kNoHandle afterwards then.
Outcome replace(Handle folder, Handle& file, const QByteArray& temporaryName, const QString& finalName);
void removeName(Handle folder, const QByteArray& name);
// Something stands at that name (in the system's own encoding, as replace takes it): a file,
// a folder, or a link, also one that points nowhere.
bool nameTaken(Handle folder, const QString& name);
void close(Handle file);
void closeFolder(Handle folder);

// A file kept between runs under a name of this program's own beside a track (its partial
// body, in the system's own encoding of names as replace takes them): opened only where a
// plain file stands at that name, never through a link (kNoHandle otherwise, errno set);
// created new with CREATE_NEW / O_EXCL, never replacing what stands there, and not marked to
// go when the program ends; removed by its name.
Handle openKept(Handle folder, const QString& name);
Outcome createKept(Handle folder, const QString& name, Handle& file);
void removeKept(Handle folder, const QString& name);
// The open file's size in bytes; -1 when it cannot be read.
qint64 sizeOf(Handle file);

}  // namespace service::platform
