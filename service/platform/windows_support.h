// SPDX-License-Identifier: MIT
#pragma once

// What the Windows forms of this folder share: paths for the API calls, the user's identity.

#include <QString>

#include <string>
#include <vector>

#include <windows.h>

namespace service::platform {

// path made absolute and clean, with backslashes, in the \\?\ form (\\?\UNC\ for a share),
// which has no 260-character limit.
std::wstring longPathForm(const QString& path);

// The security identifier (SID) of the user this process runs as; empty when unknown.
std::vector<BYTE> currentUserSid();

}  // namespace service::platform
