// SPDX-License-Identifier: MIT
#include "cli/platform/append_file.h"

#include "cli/local_names.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cli::platform {

AppendFile::~AppendFile()
{
    if (handle_ >= 0)
        ::close(int(handle_));
}

std::optional<QByteArray> AppendFile::open(const QString& path)
{
    const QByteArray name = localBytes(path);
    handle_ = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    QFile file;
    if (handle_ < 0
        || !file.open(::open(name.constData(), O_RDONLY | O_CLOEXEC), QIODevice::ReadOnly,
                      QFileDevice::AutoCloseHandle))
        return std::nullopt;
    return file.readAll();
}

bool AppendFile::append(const QByteArray& bytes)
{
    ssize_t written = -1;
    do
        written = ::write(int(handle_), bytes.constData(), size_t(bytes.size()));
    while (written < 0 && errno == EINTR);
    if (written == bytes.size())
        return true;
    if (written >= 0)
        errno = ENOSPC;  // a short write to a regular file: the disk or a limit is full
    return false;
}

}  // namespace cli::platform
