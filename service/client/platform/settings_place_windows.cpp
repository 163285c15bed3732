// SPDX-License-Identifier: MIT
// Windows keeps who may read a file in its access control list: the file is private when
// only its owner, the current user, the system account and the administrators are allowed
// to read it (as the profile's %APPDATA% gives every new file by default).
#include "platform/settings_place.h"

#include "base/windows_support.h"

#include <QCoreApplication>
#include <QDir>

#include <memory>
#include <vector>

#include <aclapi.h>
#include <shlobj.h>
#include <windows.h>

namespace service::platform {

namespace {

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

bool trusted(PSID sid, PSID owner, const std::vector<BYTE>& user)
{
    return (owner && EqualSid(sid, owner)) || (!user.empty() && EqualSid(sid, PSID(user.data())))
        || IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

}  // namespace

QString userConfigFolder()
{
    PWSTR folder = nullptr;
    QString path;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
        path = QDir::fromNativeSeparators(QString::fromWCharArray(folder));
    CoTaskMemFree(folder);
    return path;
}

bool othersMayRead(const QString& path)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = longPathForm(path);
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, LocalFreer> held(descriptor);
    if (!dacl)
        return true;  // no list at all lets everybody in
    const std::vector<BYTE> user = currentUserSid();
    constexpr ACCESS_MASK kReading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kReading) && !trusted(PSID(&allowed->SidStart), owner, user))
            return true;
    }
    return false;
}

QString keepPrivateAdvice(const QString& /*path*/)
{
    return QCoreApplication::translate("SettingsText",
                                       "allow only yourself to read it (the file's Properties, Security)");
}

}  // namespace service::platform
