// SPDX-License-Identifier: MIT
#pragma once

// What a test left in the working folder, read back; shared by the widget and songdl tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Every entry of the working folder but "." and "..", by name.
inline QStringList filesHere()
{
    return QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A file's bytes in the working folder, or "<missing>".
inline QByteArray contentsOf(const QString& name)
{
    QFile file(QDir::current().filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
