// SPDX-License-Identifier: MIT
#include "platform/append_file.h"

#include "local_names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli::platform {

AppendFile::~AppendFile()
{
    if (handle_ >= 0)
        ::close(int(handle_));
}

bool AppendFile::open(const QString& path, Missing missing)
{
    path_ = path;
    const QByteArray name = localBytes(path);
    // O_NONBLOCK: opening a FIFO with no writer, or a device, must not wait. A folder cannot
    // be opened for writing (EISDIR), so a first look opens for reading alone.
    const int look = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (look >= 0) {
        kind_ = kindOfOpen(look);
        ::close(look);
        if (kind_ != FileKind::Regular)
            return false;
    }
    // Read and write: the last byte is read back before each append, and an append that did
    // not go whole is cut off again.
    const int make = missing == Missing::Make ? O_CREAT : 0;
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | make | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    // The path may have been replaced between the look and the open.
    kind_ = kindOfOpen(fd);
    if (kind_ != FileKind::Regular) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

bool AppendFile::openReader(QFile& reader)
{
    // Its own descriptor: reading moves an offset, which the appends (O_APPEND) do not use but
    // a shared one would still be moved for them.
    const int fd = ::open(localBytes(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    if (kindOfOpen(fd) != FileKind::Regular) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    return reader.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

bool AppendFile::lock()
{
    int result = -1;
    do
        result = ::flock(int(handle_), LOCK_EX);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

void AppendFile::unlock()
{
    ::flock(int(handle_), LOCK_UN);
}

std::optional<std::int64_t> AppendFile::size()
{
    struct stat status { };
    if (::fstat(int(handle_), &status) != 0)
        return std::nullopt;
    return std::int64_t(status.st_size);
}

std::optional<char> AppendFile::byteAt(std::int64_t offset)
{
    char byte = 0;
    ssize_t got = -1;
    do
        got = ::pread(int(handle_), &byte, 1, off_t(offset));
    while (got < 0 && errno == EINTR);
    if (got != 1)
        return std::nullopt;
    return byte;
}

bool AppendFile::append(const QByteArray& bytes)
{
    // One write, unless the system takes only part: the rest is then tried, which gives the
    // system's reason (EFBIG, ENOSPC) for the part that does not go. The lock keeps other runs
    // from coming between.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(int(handle_), bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

bool AppendFile::cutTo(std::int64_t size)
{
    int result = -1;
    do
        result = ::ftruncate(int(handle_), off_t(size));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace cli::platform
