// SPDX-License-Identifier: MIT
// Windows: the handle is opened with backup semantics, so that a folder opens too and is said
// as one; what the handle is comes from its file type (a pipe, a device such as CON or NUL)
// and attributes.
#include "platform/settings_source.h"

#include "base/windows_support.h"

#include <algorithm>

#include <windows.h>

namespace service::platform {

namespace {

HANDLE win(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

SettingsSource::Kind kindOf(HANDLE handle)
{
    using Kind = SettingsSource::Kind;
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return Kind::Pipe;
    case FILE_TYPE_CHAR:
        return Kind::Device;
    default:
        return Kind::NotAFile;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return Kind::NotAFile;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Kind::Folder;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        return Kind::Device;
    return Kind::Regular;
}

}  // namespace

SettingsSource::SettingsSource(const QString& path)
{
    const std::wstring name = longPathForm(path);
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        error_ = errnoOf(error);
        kind_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::Missing : Kind::Unreadable;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    kind_ = kindOf(handle);
    LARGE_INTEGER size{};
    if (kind_ == Kind::Regular && GetFileSizeEx(handle, &size))
        size_ = size.QuadPart;
}

SettingsSource::~SettingsSource()
{
    if (handle_ != -1)
        CloseHandle(win(handle_));
}

qint64 SettingsSource::read(char* into, qint64 most)
{
    DWORD got = 0;
    if (!ReadFile(win(handle_), into, DWORD(std::min<qint64>(most, 1 << 20)), &got, nullptr)) {
        error_ = errnoOf(GetLastError());
        return -1;
    }
    return got;
}

}  // namespace service::platform
