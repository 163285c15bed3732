// SPDX-License-Identifier: MIT
#include "service/track_file.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {

constexpr qsizetype kNameMaxBytes = 255;
constexpr mode_t kTrackMode = 0644;  // less the umask, as open applies it

// A short name of its own, so it fits however long the track's name is.
QByteArray temporaryName()
{
    return QByteArrayLiteral(".songdl-") + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
        + QByteArrayLiteral(".part");
}

int openNamed(int folder, QByteArray& name)
{
    for (int tries = 0; tries < 16; ++tries) {
        name = temporaryName();
        const int fd =
            ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kTrackMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

TrackFile::~TrackFile()
{
    discard();
}

bool TrackFile::open(const QString& folder)
{
    discard();
    error_ = 0;
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    folder_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        error_ = errno;
        return false;
    }
    // Unnamed until committed: a download cut by the end of the program leaves nothing.
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kTrackMode);
    if (fd_ < 0)
        fd_ = openNamed(folder_, tempName_);
    if (fd_ < 0) {
        error_ = errno;
        discard();
        return false;
    }
    size_ = 0;
    return true;
}

bool TrackFile::write(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd_, data, static_cast<size_t>(left));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            error_ = put < 0 ? errno : ENOSPC;
            return false;
        }
        data += put;
        left -= put;
        size_ += put;
    }
    return true;
}

bool TrackFile::restart()
{
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    size_ = 0;
    return true;
}

QString TrackFile::accessPath() const
{
    return QStringLiteral("/proc/self/fd/") + QString::number(fd_);
}

bool TrackFile::commit(const QString& fileName)
{
    const QByteArray finalName = QFile::encodeName(fileName);
    if (fd_ < 0 || ::fdatasync(fd_) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        discard();
        return false;
    }
    if (tempName_.isEmpty()) {
        // An unnamed file gets a temporary name first: linkat cannot replace a name.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        QByteArray name;
        for (int tries = 0; tries < 16 && tempName_.isEmpty(); ++tries) {
            name = temporaryName();
            if (::linkat(AT_FDCWD, self.constData(), folder_, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                tempName_ = name;
            else if (errno != EEXIST)
                break;
        }
        if (tempName_.isEmpty()) {
            error_ = errno;
            discard();
            return false;
        }
    }
    // rename replaces a link at the name by the file itself, never writing through it.
    if (::renameat(folder_, tempName_.constData(), folder_, finalName.constData()) != 0) {
        error_ = errno;
        discard();
        return false;
    }
    tempName_.clear();
    discard();
    return true;
}

void TrackFile::discard()
{
    if (!tempName_.isEmpty() && folder_ >= 0)
        ::unlinkat(folder_, tempName_.constData(), 0);
    tempName_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    if (folder_ >= 0)
        ::close(folder_);
    fd_ = -1;
    folder_ = -1;
    size_ = 0;
}

std::optional<Failure> fileNameProblem(const QString& fileName)
{
    if (fileName.contains(QChar(0)))
        return Failure{Failure::Kind::NameUnusable};
    if (QFile::encodeName(fileName).size() > kNameMaxBytes)
        return Failure{Failure::Kind::NameUnusable, int(kNameMaxBytes)};
    return std::nullopt;
}

}  // namespace service
