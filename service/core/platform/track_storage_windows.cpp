// SPDX-License-Identifier: MIT
// Windows: the folder held open (so it cannot be renamed or removed under the download), a
// new file in it marked for deletion until it is whole (so a program killed mid-download
// leaves nothing), FlushFileBuffers, then MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH. Paths are the folder's in their \\?\ form, which has no
// 260-character limit. A folder's Handle points to an OpenFolder; a file's is its HANDLE.
#include "platform/track_storage.h"

#include "platform/replace_refusal.h"
#include "base/windows_support.h"

#include <algorithm>
#include <cerrno>

#include <windows.h>

namespace service::platform {

namespace {

struct OpenFolder {
    HANDLE handle;
    std::wstring path;  // "\\?\C:\...\", as it was opened
};

HANDLE win(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

Handle ours(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(handle);
}

const OpenFolder& opened(Handle folder)
{
    return *reinterpret_cast<const OpenFolder*>(folder);
}

// A name in the open folder, "\\?\C:\...\name".
std::wstring pathIn(Handle folder, const QString& name)
{
    return opened(folder).path + name.toStdWString();
}

// The temporary names are this program's own, in ASCII.
std::wstring pathIn(Handle folder, const QByteArray& name)
{
    return pathIn(folder, QString::fromLatin1(name));
}

bool markForDeletion(HANDLE file, bool deleteIt)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A name that stands as a junction or a link to a folder: it is removed like an empty
// folder, which takes the link and leaves what it points to.
bool removeFolderLink(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
        && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveDirectoryW(path.c_str());
}

// What opening path for deletion while sharing everything gives: 0 when it opens.
DWORD probeForDeletion(const std::wstring& path)
{
    const HANDLE probe =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(probe);
    return 0;
}

}  // namespace

Handle openFolder(const QString& folder)
{
    std::wstring path = longPathForm(folder.isEmpty() ? QStringLiteral(".") : folder);
    const HANDLE handle =
        CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failedCall();
        return kNoHandle;
    }
    if (path.back() != L'\\')
        path += L'\\';
    return reinterpret_cast<Handle>(new OpenFolder{handle, std::move(path)});
}

Handle openSubfolder(Handle folder, const QString& name, bool create)
{
    std::wstring path = pathIn(folder, name);
    if (create && !CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        failedCall();
        return kNoHandle;
    }
    // The name itself is opened, never what a junction or link there points to; it is then
    // refused unless it is a plain folder. Held open without sharing deletion, it can be
    // neither removed nor renamed, nor replaced by a link, while the track is written in it.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failedCall();
        return kNoHandle;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        failedCall();
        CloseHandle(handle);
        return kNoHandle;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ELOOP : ENOTDIR;
        CloseHandle(handle);
        return kNoHandle;
    }
    path += L'\\';
    return reinterpret_cast<Handle>(new OpenFolder{handle, std::move(path)});
}

Handle createUnnamed(Handle /*folder*/)
{
    errno = ENOSYS;
    return kNoHandle;
}

Outcome createNamed(Handle folder, const QByteArray& name, Handle& file)
{
    file = kNoHandle;
    const std::wstring path = pathIn(folder, name);
    // CREATE_NEW never opens what stands there, a link included. DELETE access lets the
    // file be marked for deletion; sharing DELETE lets MoveFileExW take it by its name.
    const HANDLE created =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        const bool taken = GetLastError() == ERROR_FILE_EXISTS;
        failedCall();
        return taken ? Outcome::NameTaken : Outcome::Failed;
    }
    // Deleted by the system when the last handle goes, unless committed first; a file
    // system that cannot do this still has discard() remove it.
    markForDeletion(created, true);
    file = ours(created);
    return Outcome::Done;
}

namespace {

// A synchronous handle reads and writes at the offset an OVERLAPPED names.
OVERLAPPED at(qint64 offset)
{
    OVERLAPPED where{};
    where.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = DWORD(quint64(offset) >> 32);
    return where;
}

// Repeats a positioned ReadFile or WriteFile until size bytes are through; a call that moves
// nothing ends it with `none` (ENOSPC for a write, EIO for a read past the end).
template <typename Data, typename Call>
bool wholeAt(Call call, Handle file, qint64 offset, Data* data, qint64 size, int none)
{
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<qint64>(size, 1 << 30));
        OVERLAPPED where = at(offset);
        DWORD moved = 0;
        if (!call(win(file), data, chunk, &moved, &where))
            return failedCall();
        if (moved == 0) {
            errno = none;
            return false;
        }
        data += moved;
        size -= moved;
        offset += moved;
    }
    return true;
}

}  // namespace

bool writeAt(Handle file, qint64 offset, const char* data, qint64 size)
{
    return wholeAt(WriteFile, file, offset, data, size, ENOSPC);
}

bool readAt(Handle file, qint64 offset, char* data, qint64 size)
{
    return wholeAt(ReadFile, file, offset, data, size, EIO);
}

bool truncateTo(Handle file, qint64 size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(win(file), FileEndOfFileInfo, &end, sizeof end) != 0 || failedCall();
}

bool flushToDisk(Handle file)
{
    return FlushFileBuffers(win(file)) != 0 || failedCall();
}

Outcome nameUnnamed(Handle /*folder*/, Handle /*file*/, const QByteArray& /*name*/)
{
    errno = ENOSYS;
    return Outcome::Failed;
}

Outcome replace(Handle folder, Handle& file, const QByteArray& temporaryName, const QString& finalName)
{
    const std::wstring from = pathIn(folder, temporaryName);
    const std::wstring to = pathIn(folder, finalName);
    // The handle goes first, so nothing of this program holds the file while it moves.
    // Kept from here on. Should the mark not come off, the move below finds no file and
    // fails cleanly.
    markForDeletion(win(file), false);
    CloseHandle(win(file));
    file = kNoHandle;
    constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(from.c_str(), to.c_str(), flags))
        return Outcome::Done;
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && removeFolderLink(to) && MoveFileExW(from.c_str(), to.c_str(), flags))
        return Outcome::Done;
    if (replaceRefusedAsInUse(error, probeForDeletion(to))) {
        errno = EBUSY;
        return Outcome::InUse;
    }
    errno = errnoOf(error);
    return Outcome::Failed;
}

void removeName(Handle folder, const QByteArray& name)
{
    DeleteFileW(pathIn(folder, name).c_str());
}

bool nameTaken(Handle folder, const QString& name)
{
    return GetFileAttributesW(pathIn(folder, name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Handle openKept(Handle folder, const QString& name)
{
    // The name itself is opened, never what a link there points to; it is then refused
    // unless it is a plain file.
    const HANDLE handle =
        CreateFileW(pathIn(folder, name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failedCall();
        return kNoHandle;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(handle);
        errno = EINVAL;
        return kNoHandle;
    }
    return ours(handle);
}

Outcome createKept(Handle folder, const QString& name, Handle& file)
{
    file = kNoHandle;
    const HANDLE created =
        CreateFileW(pathIn(folder, name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        const bool taken = GetLastError() == ERROR_FILE_EXISTS;
        failedCall();
        return taken ? Outcome::NameTaken : Outcome::Failed;
    }
    file = ours(created);
    return Outcome::Done;
}

void removeKept(Handle folder, const QString& name)
{
    DeleteFileW(pathIn(folder, name).c_str());
}

qint64 sizeOf(Handle file)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(win(file), &size) ? qint64(size.QuadPart) : -1;
}

void close(Handle file)
{
    CloseHandle(win(file));
}

void closeFolder(Handle folder)
{
    const OpenFolder* open = &opened(folder);
    CloseHandle(open->handle);
    delete open;
}

}  // namespace service::platform
