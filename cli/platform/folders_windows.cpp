// SPDX-License-Identifier: MIT
// Windows: names are UTF-16 text, which Qt passes to the system's wide calls as it is.
#include "cli/platform/folders.h"

#include "service/platform/track_storage.h"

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

std::intptr_t openFolder(const QString& path)
{
    return service::platform::openFolder(path);
}

}  // namespace cli::platform
