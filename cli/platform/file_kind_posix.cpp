// SPDX-License-Identifier: MIT
#include "platform/file_kind.h"

#include "local_names.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#ifndef PROC_SUPER_MAGIC
#define PROC_SUPER_MAGIC 0x9fa0
#endif

namespace cli::platform {

namespace {

// /proc files say they are regular but are made as they are read (size 0, endless or
// changing): the file system's type tells them apart.
FileKind kindOf(const struct stat& status, const struct statfs* system)
{
    if (S_ISLNK(status.st_mode))
        return FileKind::Link;
    if (S_ISDIR(status.st_mode))
        return FileKind::Folder;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        return FileKind::Pipe;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return FileKind::Device;
    if (!S_ISREG(status.st_mode))
        return FileKind::Other;
    if (system && system->f_type == PROC_SUPER_MAGIC)
        return FileKind::ProcessFile;
    return FileKind::Regular;
}

}  // namespace

FileKind kindAt(const QString& path)
{
    const QByteArray name = localBytes(path);
    struct stat status { };
    if (::lstat(name.constData(), &status) != 0)
        return FileKind::Missing;
    // Not a link: statfs reads the file system of the name itself.
    struct statfs system { };
    const bool known = S_ISREG(status.st_mode) && ::statfs(name.constData(), &system) == 0;
    return kindOf(status, known ? &system : nullptr);
}

FileKind kindOfOpen(std::intptr_t handle)
{
    struct stat status { };
    if (::fstat(int(handle), &status) != 0)
        return FileKind::Other;
    struct statfs system { };
    const bool known = ::fstatfs(int(handle), &system) == 0;
    return kindOf(status, known ? &system : nullptr);
}

}  // namespace cli::platform
