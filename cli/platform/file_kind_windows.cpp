// SPDX-License-Identifier: MIT
// Windows: a name is opened with no access asked and without following a reparse point (the
// look never waits, and opens folders, pipes and devices alike); its handle's type and
// attributes say what it is. A symbolic link or a junction is a link; other reparse points
// (a cloud file's placeholder, a deduplicated file) are the files they stand for.
#include "platform/file_kind.h"

#include "base/windows_support.h"

#include <windows.h>

namespace cli::platform {

namespace {

bool isLink(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

FileKind kindAt(const QString& path)
{
    const std::wstring name = service::platform::longPathForm(path);
    const HANDLE look = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (look == INVALID_HANDLE_VALUE)
        return FileKind::Missing;
    const FileKind kind = isLink(look) ? FileKind::Link : kindOfOpen(reinterpret_cast<std::intptr_t>(look));
    CloseHandle(look);
    return kind;
}

// Only a file on a disk is a regular file.
FileKind kindOfOpen(std::intptr_t handle)
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return FileKind::Pipe;
    case FILE_TYPE_CHAR:
        return FileKind::Device;
    default:
        return FileKind::Other;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information))
        return FileKind::Other;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Folder;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return FileKind::Device;
    return FileKind::Regular;
}

}  // namespace cli::platform
