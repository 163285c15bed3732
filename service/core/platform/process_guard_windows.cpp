// SPDX-License-Identifier: MIT
// Windows has no "non-dumpable" flag. The nearest: the process's own access list lets other
// programs of the user only wait for it, ask its name and end it, so they can no longer read
// its memory (where the token is) or start threads in it; the system account keeps full
// access. A program of the same user may still rewrite that list (the user owns the process)
// and an administrator may still debug it: Windows offers nothing stronger to an ordinary
// program. Crash dialogs are off too, so a crashed process does not linger with the token.
#include "core/process_guard.h"

#include "base/windows_support.h"

#include <aclapi.h>
#include <windows.h>

namespace service {

void keepSecretsFromOtherProcesses()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    std::vector<BYTE> user = platform::currentUserSid();
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    if (user.empty() || !CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize))
        return;
    EXPLICIT_ACCESSW access[2]{};
    for (EXPLICIT_ACCESSW& entry : access) {
        entry.grfAccessMode = SET_ACCESS;
        entry.grfInheritance = NO_INHERITANCE;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    }
    access[0].grfAccessPermissions = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE;
    access[0].Trustee.TrusteeType = TRUSTEE_IS_USER;
    access[0].Trustee.ptstrName = static_cast<LPWSTR>(static_cast<void*>(user.data()));
    access[1].grfAccessPermissions = PROCESS_ALL_ACCESS;
    access[1].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access[1].Trustee.ptstrName = static_cast<LPWSTR>(static_cast<void*>(system));
    PACL acl = nullptr;
    if (SetEntriesInAclW(2, access, nullptr, &acl) != ERROR_SUCCESS)
        return;
    SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
}

}  // namespace service
