// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstring>

namespace cli {

// The translation context "Text" of every message songdl prints (English, with a Chinese .qm).
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Text)
};

// The system's words for an error number (strerror), as messages quote them.
inline QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace cli
