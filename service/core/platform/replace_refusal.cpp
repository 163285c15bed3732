// SPDX-License-Identifier: MIT
#include "platform/replace_refusal.h"

namespace service::platform {

// Combines two error codes: move 5 with probe 32 counts as in use, move 5 with probe 0 does not.
bool replaceRefusedAsInUse(unsigned long moveError, unsigned long probeError)
{
    const bool refused = moveError == kErrorAccessDenied || moveError == kErrorSharingViolation;
    return refused && probeError == kErrorSharingViolation;
}

}  // namespace service::platform
