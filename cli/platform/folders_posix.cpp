// SPDX-License-Identifier: MIT
// Linux: every call takes the name's very bytes (localBytes), so a folder whose name is not
// UTF-8 is still that folder.
#include "platform/folders.h"

#include "local_names.h"
#include "core/track_file.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli::platform {

// Names cross into QString through fromLocalBytes and back through localBytes before each system
// call, so the two must stay exact inverses.
QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << fromLocalBytes(argv[i]);
    return arguments;
}

QString currentFolder()
{
    // The buffer keeps its full size after getcwd, so the path is cut at the first zero byte; a
    // path too long for it gives an empty result.
    QByteArray path(PATH_MAX, '\0');
    if (::getcwd(path.data(), size_t(path.size())) == nullptr)
        return {};
    return fromLocalBytes(path.left(path.indexOf('\0')));
}

bool makeFolders(const QString& path)
{
    const QByteArray bytes = localBytes(path);
    const auto isFolder = [&bytes] {
        struct stat info { };
        return ::stat(bytes.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    };
    if (isFolder())
        return true;
    // Each prefix ending before a slash is made in turn, then the whole: "/a/b" gives "/a" at end
    // 2 and "/a/b" at end 4. Starting at 1 skips the root's slash.
    for (qsizetype end = 1; end <= bytes.size(); ++end) {
        if (end < bytes.size() && bytes.at(end) != '/')
            continue;
        if (::mkdir(bytes.left(end).constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also what a plain file at the name gives, so only this last look proves a folder.
    return isFolder();
}

std::shared_ptr<const service::TrackFolder> openFolder(const QString& path, const QString& shownPath)
{
    // O_DIRECTORY makes anything but a folder fail to open.
    return std::make_shared<const service::TrackFolder>(
        ::open(localBytes(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), shownPath);
}

}  // namespace cli::platform
