// SPDX-License-Identifier: MIT
#include "core/process_guard.h"

#include <sys/prctl.h>

namespace service {

void keepSecretsFromOtherProcesses()
{
    ::prctl(PR_SET_DUMPABLE, 0);
}

}  // namespace service
