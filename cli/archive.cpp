// SPDX-License-Identifier: MIT
#include "cli/archive.h"

#include "cli/local_names.h"
#include "cli/text.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

QString systemWords()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

Archive::~Archive()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QByteArray Archive::line(const QString& key, const QString& songId)
{
    return key.toUtf8() + ' ' + songId.toUtf8().toPercentEncoding();
}

std::optional<QString> Archive::open(const QString& path)
{
    shown_ = shownName(path);
    fd_ = ::open(localBytes(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    QFile file;
    if (fd_ < 0
        || !file.open(::open(localBytes(path).constData(), O_RDONLY | O_CLOEXEC), QIODevice::ReadOnly,
                      QFileDevice::AutoCloseHandle))
        return Text::tr("Cannot open the archive \"%1\": %2.").arg(shown_, systemWords());
    // A line cut short (a run stopped mid-write on another system) is just not a song.
    for (const QByteArray& entry : file.readAll().split('\n')) {
        const QByteArray trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            known_.insert(trimmed);
    }
    return std::nullopt;
}

bool Archive::has(const QString& key, const QString& songId) const
{
    return known_.count(line(key, songId)) != 0;
}

std::optional<QString> Archive::add(const QString& key, const QString& songId)
{
    const QByteArray whole = line(key, songId) + '\n';
    ssize_t written = -1;
    do
        written = ::write(fd_, whole.constData(), size_t(whole.size()));
    while (written < 0 && errno == EINTR);
    if (written == whole.size())
        return std::nullopt;
    if (written >= 0)
        errno = ENOSPC;  // a short write to a regular file: the disk or a limit is full
    return Text::tr("Cannot add to the archive \"%1\": %2.").arg(shown_, systemWords());
}

}  // namespace cli
