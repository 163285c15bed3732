// SPDX-License-Identifier: MIT
// Windows: a handle opened with FILE_APPEND_DATA and no other write access makes every
// WriteFile go to the file's end as it is at that moment, also when other programs append.
#include "cli/platform/append_file.h"

#include "base/windows_support.h"

#include <QFile>

#include <cerrno>

#include <windows.h>

namespace cli::platform {

namespace {

HANDLE win(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

AppendFile::~AppendFile()
{
    if (handle_ != -1)
        CloseHandle(win(handle_));
}

std::optional<QByteArray> AppendFile::open(const QString& path)
{
    const std::wstring name = service::platform::longPathForm(path);
    const HANDLE handle = CreateFileW(name.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        service::platform::failedCall();
        return std::nullopt;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errno = EACCES;
        return std::nullopt;
    }
    return file.readAll();
}

bool AppendFile::append(const QByteArray& bytes)
{
    DWORD written = 0;
    if (!WriteFile(win(handle_), bytes.constData(), DWORD(bytes.size()), &written, nullptr))
        return service::platform::failedCall();
    if (written == DWORD(bytes.size()))
        return true;
    errno = ENOSPC;
    return false;
}

}  // namespace cli::platform
