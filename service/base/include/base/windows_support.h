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

// The errno value of the same meaning as a Windows error code (ENOSPC for a full disk, EBUSY
// for a sharing violation ...; EIO for one without a counterpart), so that a failure reads
// the same on both systems.
int errnoOf(DWORD error);
// Sets errno from GetLastError(); false, for `return failedCall();`.
bool failedCall();

// The security identifier (SID) of the user this process runs as; empty when unknown.
std::vector<BYTE> currentUserSid();

}  // namespace service::platform
