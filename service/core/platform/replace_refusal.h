// SPDX-License-Identifier: MIT
#pragma once

// How the Windows form of the track file tells a track held open by another program (a
// player playing it) from other refusals to replace it. Plain numbers, so that the rule is
// built and tested on every system, also where no Windows call can show it.

namespace service::platform {

inline constexpr unsigned long kErrorAccessDenied = 5;       // ERROR_ACCESS_DENIED
inline constexpr unsigned long kErrorSharingViolation = 32;  // ERROR_SHARING_VIOLATION

// moveError: what MoveFileExW gave when asked to replace the file; probeError: what opening
// that file for deletion while sharing everything gave (0 when it opened). Only a sharing
// violation of the probe means that another program holds the file open; access denied
// alone is also a read-only file or a folder.
bool replaceRefusedAsInUse(unsigned long moveError, unsigned long probeError);

}  // namespace service::platform
