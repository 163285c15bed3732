// SPDX-License-Identifier: MIT
#pragma once

#include "platform/file_kind.h"

#include <QString>

namespace cli {

// Why a file songdl writes (the archive, the playlist) cannot be the one named, as the end of
// a message: "it is a pipe, not a regular file".
QString fileRefusal(platform::FileKind kind);

}  // namespace cli
