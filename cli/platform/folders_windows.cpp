// SPDX-License-Identifier: MIT
// Windows: names are UTF-16 text, which Qt passes to the system's wide calls as it is.
#include "platform/folders.h"

#include "core/track_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace cli::platform {

QStringList programArguments(int /*argc*/, char** /*argv*/)
{
    return QCoreApplication::arguments();
}

QString currentFolder()
{
    return QDir::currentPath();
}

bool makeFolders(const QString& path)
{
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

std::shared_ptr<const service::TrackFolder> openFolder(const QString& path, const QString& shownPath)
{
    return std::make_shared<const service::TrackFolder>(path, shownPath);
}

}  // namespace cli::platform
