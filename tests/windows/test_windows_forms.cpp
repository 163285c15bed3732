// SPDX-License-Identifier: MIT
// What only the Windows forms do, on Windows (under Wine in the test command): a track that
// another program holds open is not replaced and says so, paths beyond 260 characters work,
// and the settings file lives in %APPDATA% and is private when its access list says so.

#include "client/settings.h"
#include "core/track_file.h"

#include "file_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <aclapi.h>
#include <windows.h>

namespace {

const QString kToken = QStringLiteral("0123456789abcdef").repeated(16);

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Gives path an access list of its own (nothing inherited): full access for the current
// user, and read access for Everyone when asked.
bool setAccess(const QString& path, bool everyoneReads)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    BYTE user[256];
    DWORD size = sizeof user;
    const bool known = GetTokenInformation(token, TokenUser, user, size, &size);
    CloseHandle(token);
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD everyoneSize = sizeof everyone;
    if (!known || !CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyoneSize))
        return false;
    EXPLICIT_ACCESSW access[2]{};
    access[0].grfAccessPermissions = GENERIC_ALL;
    access[0].grfAccessMode = SET_ACCESS;
    access[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access[0].Trustee.ptstrName = static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
    access[1] = access[0];
    access[1].grfAccessPermissions = GENERIC_READ;
    access[1].Trustee.ptstrName = static_cast<LPWSTR>(static_cast<void*>(everyone));
    PACL acl = nullptr;
    if (SetEntriesInAclW(everyoneReads ? 2 : 1, access, nullptr, &acl) != ERROR_SUCCESS)
        return false;
    std::wstring name = wide(path);
    const DWORD set = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, acl, nullptr);
    LocalFree(acl);
    return set == ERROR_SUCCESS;
}

}  // namespace

class WindowsFormsTest : public QObject {
    Q_OBJECT

private slots:
    // A player holding the earlier track open without letting it be deleted: the new track
    // is not saved, the reason is that the file is in use, the earlier one stays whole and
    // no temporary file is left.
    void heldOpenTrackIsInUse()
    {
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("歌__手.MP3"));
        QVERIFY(writeWholeFile(path, "earlier"));
        const HANDLE player = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(player != INVALID_HANDLE_VALUE);
        service::TrackFile file;
        QVERIFY(file.open(folder.path()));
        QVERIFY(file.write("new"));
        const bool committed = file.commit(QStringLiteral("歌__手.MP3"));
        CloseHandle(player);
        QVERIFY(!committed);
        QVERIFY(file.inUse());
        QCOMPARE(fileContents(path), QByteArray("earlier"));
        QCOMPARE(folderEntries(folder.path()), QStringList{QStringLiteral("歌__手.MP3")});

        // Once the player lets go, the same save goes through.
        QVERIFY(file.open(folder.path()));
        QVERIFY(file.write("new"));
        QVERIFY(file.commit(QStringLiteral("歌__手.MP3")));
        QCOMPARE(fileContents(path), QByteArray("new"));
    }

    // The temporary file is marked for deletion until it is whole: handles closed by the
    // system (as when the program is killed) take it away.
    void temporaryFileGoesWithItsHandle()
    {
        const QTemporaryDir folder;
        service::TrackFile file;
        QVERIFY(file.open(folder.path()));
        QVERIFY(file.write("partial"));
        QCOMPARE(folderEntries(folder.path()).size(), 1);  // the temporary file, by its name
        file.discard();
        QCOMPARE(folderEntries(folder.path()), QStringList());
    }

    void pathsBeyond260Characters()
    {
        const QTemporaryDir root;
        QString folder = root.path();
        while (folder.size() < 300)
            folder += QStringLiteral("/长长的文件夹名字-long-folder-name");
        QVERIFY(QDir().mkpath(folder));
        const QString name = QStringLiteral("长__路径.MP3");
        service::TrackFile file;
        QVERIFY(file.open(folder));
        QVERIFY(file.write("deep"));
        QVERIFY(file.commit(name));
        QCOMPARE(fileContents(folder + QLatin1Char('/') + name), QByteArray("deep"));
    }

    void settingsLiveInAppData()
    {
        const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
        QVERIFY(!appData.isEmpty());
        QCOMPARE(QDir::cleanPath(service::settingsFilePath()),
                 QDir::cleanPath(appData + QStringLiteral("/song-downloader/settings.ini")));
    }

    void settingsWarningFollowsTheAccessList()
    {
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        QVERIFY(writeWholeFile(path, QStringLiteral("service_host=h\ncookie_token=%1\n").arg(kToken).toUtf8()));
        QVERIFY(setAccess(path, false));
        QCOMPARE(service::settingsFileWarning(path), std::nullopt);
        QVERIFY(setAccess(path, true));
        const auto warning = service::settingsFileWarning(path);
        QVERIFY(warning.has_value());
        QCOMPARE(*warning,
                 QStringLiteral("warning: %1 holds the cookie token and other users may read it: allow "
                                "only yourself to read it (the file's Properties, Security)")
                     .arg(path));
        QVERIFY(!warning->contains(kToken));
    }
};

QTEST_GUILESS_MAIN(WindowsFormsTest)
#include "test_windows_forms.moc"
