// SPDX-License-Identifier: MIT
#include "platform/settings_place.h"

#include <QFile>
#include <QStandardPaths>

namespace service::platform {

// Answers for Linux where settings live and who may read them, using Qt's standard paths and the
// file's permission bits.
QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool othersMayRead(const QString& path)
{
    // Either bit is enough: mode 0640 gives true, 0600 false.
    return QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

QString keepPrivateAdvice(const QString& path)
{
    return QStringLiteral("chmod 600 %1").arg(path);
}

}  // namespace service::platform
