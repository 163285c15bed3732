// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// The bytes after the ID3v2 tag a file starts with: its 10 header bytes and the size they give.
inline QByteArray afterId3v2(const QByteArray& file)
{
    if (!file.startsWith("ID3") || file.size() < 10)
        return "(no ID3v2 tag)";
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (uchar(file[i]) & 0x7f);
    return file.mid(10 + size);
}
