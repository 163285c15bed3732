// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>

namespace cli {

// The translation context "Text" of every message songdl prints (English, with a Chinese .qm).
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Text)
};

}  // namespace cli
