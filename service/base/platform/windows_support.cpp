// SPDX-License-Identifier: MIT
#include "base/windows_support.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace service::platform {

// Bridges Win32 conventions to what portable code expects. Paths gain the prefix that lifts the
// MAX_PATH limit, and Win32 error codes become errno values, which failedCall() stores for its
// caller. The user's SID comes back as plain bytes, empty on failure.
std::wstring longPathForm(const QString& path)
{
    // Windows does not normalise prefixed paths, so relative parts, ".." and forward slashes must
    // be resolved first.
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native.toStdWString();
    // \\server\share becomes \\?\UNC\server\share: mid(2) drops the leading pair of backslashes.
    if (native.startsWith(QLatin1String("\\\\")))
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    else
        native = QStringLiteral("\\\\?\\") + native;
    return native.toStdWString();
}

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

// Must run directly after the failed call, before another Win32 call overwrites the thread's last
// error.
bool failedCall()
{
    errno = errnoOf(GetLastError());
    return false;
}

std::vector<BYTE> currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // Expected to fail: with no buffer it only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!read)
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(sid);
    // The SID lies inside the local buffer, so its bytes are copied out.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

}  // namespace service::platform
