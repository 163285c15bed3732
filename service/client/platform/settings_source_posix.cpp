// SPDX-License-Identifier: MIT
#include "platform/settings_source.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service::platform {

namespace {

// Opens a path once, classifies what was opened, and then reads from that same descriptor. The
// constructor settles the kind, size and error; a caller checks the kind before reading. The
// object owns the descriptor until its destructor closes it.
SettingsSource::Kind kindOf(const struct stat& file)
{
    using Kind = SettingsSource::Kind;
    if (S_ISREG(file.st_mode))
        return Kind::Regular;
    if (S_ISDIR(file.st_mode))
        return Kind::Folder;
    if (S_ISFIFO(file.st_mode) || S_ISSOCK(file.st_mode))
        return Kind::Pipe;
    if (S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode))
        return Kind::Device;
    return Kind::NotAFile;
}

}  // namespace

SettingsSource::SettingsSource(const QString& path)
{
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then refused.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat file { };
    // fstat asks about the open descriptor, not the path, so the kind stays true of what is read
    // even if the path is replaced meanwhile.
    if (fd < 0 || ::fstat(fd, &file) != 0) {
        // Saved before close(), which may overwrite errno.
        error_ = errno;
        kind_ = error_ == ENOENT ? Kind::Missing : Kind::Unreadable;
        // handle_ is still -1 here, so the destructor would not close this descriptor.
        if (fd >= 0)
            ::close(fd);
        return;
    }
    handle_ = fd;
    kind_ = kindOf(file);
    size_ = file.st_size;
}

SettingsSource::~SettingsSource()
{
    if (handle_ >= 0)
        ::close(int(handle_));
}

qint64 SettingsSource::read(char* into, qint64 most)
{
    for (;;) {
        const ssize_t got = ::read(int(handle_), into, size_t(most));
        if (got >= 0)
            return got;
        // A signal that interrupts the read before any byte arrives is no failure: the loop reads
        // again.
        if (errno != EINTR) {
            error_ = errno;
            return -1;
        }
    }
}

}  // namespace service::platform
