// SPDX-License-Identifier: MIT
// Windows: every write is made at the end-of-file offset (0xFFFFFFFF in both halves of the
// OVERLAPPED offset), which the system takes as the file's end at that moment, as a handle
// with append access alone would; the handle also reads (the last byte) and cuts back (an
// append that did not go whole). The runs sharing the file take in turn a lock on a byte far
// past any archive's end, so the lock never stands in the way of reading the lines.
#include "platform/append_file.h"

#include "base/windows_support.h"

#include <cerrno>

#include <windows.h>

namespace cli::platform {

namespace {

HANDLE win(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The byte the runs lock (LockFileEx locks are mandatory: none is on the lines themselves).
OVERLAPPED lockPlace()
{
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    return place;
}

}  // namespace

AppendFile::~AppendFile()
{
    if (handle_ != -1)
        CloseHandle(win(handle_));
}

bool AppendFile::open(const QString& path, Missing missing)
{
    path_ = path;
    const std::wstring name = service::platform::longPathForm(path);
    // A first look with no access asked: opens folders (backup semantics), pipes and devices
    // alike without waiting, to say what they are.
    const HANDLE look = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (look != INVALID_HANDLE_VALUE) {
        kind_ = kindOfOpen(reinterpret_cast<std::intptr_t>(look));
        CloseHandle(look);
        if (kind_ != FileKind::Regular)
            return false;
    }
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    missing == Missing::Make ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return service::platform::failedCall();
    // The path may have been replaced between the look and the open.
    kind_ = kindOfOpen(reinterpret_cast<std::intptr_t>(handle));
    if (kind_ != FileKind::Regular) {
        CloseHandle(handle);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool AppendFile::openReader(QFile& reader)
{
    reader.setFileName(path_);
    if (reader.open(QIODevice::ReadOnly))
        return true;
    errno = EACCES;
    return false;
}

bool AppendFile::lock()
{
    OVERLAPPED place = lockPlace();
    if (!LockFileEx(win(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place))
        return service::platform::failedCall();
    return true;
}

void AppendFile::unlock()
{
    OVERLAPPED place = lockPlace();
    UnlockFileEx(win(handle_), 0, 1, 0, &place);
}

std::optional<std::int64_t> AppendFile::size()
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(win(handle_), &size)) {
        service::platform::failedCall();
        return std::nullopt;
    }
    return std::int64_t(size.QuadPart);
}

std::optional<char> AppendFile::byteAt(std::int64_t offset)
{
    OVERLAPPED place{};
    place.Offset = DWORD(std::uint64_t(offset) & 0xFFFFFFFFu);
    place.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    char byte = 0;
    DWORD got = 0;
    if (!ReadFile(win(handle_), &byte, 1, &got, &place)) {
        service::platform::failedCall();
        return std::nullopt;
    }
    if (got != 1) {
        errno = EIO;
        return std::nullopt;
    }
    return byte;
}

bool AppendFile::append(const QByteArray& bytes)
{
    // The rest is tried after a partial write, for the system's reason for the part that does
    // not go; the lock keeps other runs from coming between.
    qsizetype done = 0;
    while (done < bytes.size()) {
        OVERLAPPED end{};
        end.Offset = 0xFFFFFFFFu;
        end.OffsetHigh = 0xFFFFFFFFu;
        DWORD written = 0;
        if (!WriteFile(win(handle_), bytes.constData() + done, DWORD(bytes.size() - done), &written, &end))
            return service::platform::failedCall();
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        done += qsizetype(written);
    }
    return true;
}

bool AppendFile::cutTo(std::int64_t size)
{
    LARGE_INTEGER place{};
    place.QuadPart = size;
    if (!SetFilePointerEx(win(handle_), place, nullptr, FILE_BEGIN) || !SetEndOfFile(win(handle_)))
        return service::platform::failedCall();
    return true;
}

}  // namespace cli::platform
