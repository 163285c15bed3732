// SPDX-License-Identifier: MIT
// Linux: descriptors relative to the open folder, an O_TMPFILE file named by linkat, and
// renameat, which replaces a link at the name by the file itself, never writing through it.
#include "platform/track_storage.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service::platform {

namespace {

constexpr mode_t kTrackMode = 0644;  // less the umask, as open applies it

int fd(Handle handle)
{
    return static_cast<int>(handle);
}

}  // namespace

Handle openFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

Handle openSubfolder(Handle folder, const QString& name, bool create)
{
    const QByteArray bytes = QFile::encodeName(name);
    // Made with what the umask leaves of 0777, as mkdir -p makes folders.
    if (create && ::mkdirat(fd(folder), bytes.constData(), 0777) != 0 && errno != EEXIST)
        return kNoHandle;
    const int opened = ::openat(fd(folder), bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        // A link to a folder gives ENOTDIR on some systems: it is a link all the same.
        struct stat info { };
        const int error = errno;
        const bool link =
            ::fstatat(fd(folder), bytes.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        errno = link ? ELOOP : error;
        return kNoHandle;
    }
    return opened;
}

Handle createUnnamed(Handle folder)
{
    return ::openat(fd(folder), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kTrackMode);
}

Outcome createNamed(Handle folder, const QByteArray& name, Handle& file)
{
    file = ::openat(fd(folder), name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kTrackMode);
    if (file >= 0)
        return Outcome::Done;
    file = kNoHandle;
    return errno == EEXIST ? Outcome::NameTaken : Outcome::Failed;
}

namespace {

// Repeats a positioned read or write (pread, pwrite) until size bytes are through; a call that
// moves nothing ends it with `none` (ENOSPC for a write, EIO for a read past the end).
template <typename Data, typename Call>
bool wholeAt(Call call, Handle file, qint64 offset, Data* data, qint64 size, int none)
{
    while (size > 0) {
        const ssize_t moved = call(fd(file), data, static_cast<size_t>(size), off_t(offset));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0) {
            errno = moved == 0 ? none : errno;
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
    return wholeAt(::pwrite, file, offset, data, size, ENOSPC);
}

bool readAt(Handle file, qint64 offset, char* data, qint64 size)
{
    return wholeAt(::pread, file, offset, data, size, EIO);
}

bool truncateTo(Handle file, qint64 size)
{
    return ::ftruncate(fd(file), off_t(size)) == 0;
}

bool flushToDisk(Handle file)
{
    return ::fdatasync(fd(file)) == 0;
}

Outcome nameUnnamed(Handle folder, Handle file, const QByteArray& name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd(file));
    if (::linkat(AT_FDCWD, self.constData(), fd(folder), name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return Outcome::Done;
    return errno == EEXIST ? Outcome::NameTaken : Outcome::Failed;
}

Outcome replace(Handle folder, Handle& /*file*/, const QByteArray& temporaryName, const QString& finalName)
{
    const QByteArray name = QFile::encodeName(finalName);
    return ::renameat(fd(folder), temporaryName.constData(), fd(folder), name.constData()) == 0 ? Outcome::Done
                                                                                                : Outcome::Failed;
}

void removeName(Handle folder, const QByteArray& name)
{
    ::unlinkat(fd(folder), name.constData(), 0);
}

bool nameTaken(Handle folder, const QString& name)
{
    struct stat info { };
    return ::fstatat(fd(folder), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

Handle openKept(Handle folder, const QString& name)
{
    // O_NONBLOCK: a FIFO planted at the name must not hold the open; it is refused below.
    const int opened =
        ::openat(fd(folder), QFile::encodeName(name).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0)
        return kNoHandle;
    struct stat info { };
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened);
        errno = EINVAL;
        return kNoHandle;
    }
    // Plain blocking reads and writes from here on.
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    return opened;
}

Outcome createKept(Handle folder, const QString& name, Handle& file)
{
    return createNamed(folder, QFile::encodeName(name), file);
}

void removeKept(Handle folder, const QString& name)
{
    ::unlinkat(fd(folder), QFile::encodeName(name).constData(), 0);
}

qint64 sizeOf(Handle file)
{
    struct stat info { };
    return ::fstat(fd(file), &info) == 0 ? qint64(info.st_size) : -1;
}

void close(Handle file)
{
    ::close(fd(file));
}

void closeFolder(Handle folder)
{
    ::close(fd(folder));
}

}  // namespace service::platform
