# SPDX-License-Identifier: MIT
"""The installer of build-windows/package/ under Wine, run silently as a user would run it
without administrator rights: every file of the deployed folder lands, byte for byte, in
%LOCALAPPDATA%\\Programs\\song-downloader; the Start-menu entry "MP3歌曲下载" and Windows' list
of installed programs name it; the uninstaller takes away all of it, and only it.

Environment: SONGDL_DEPLOY_DIR, SONGDL_PACKAGE_DIR, WINEPREFIX.
"""

import glob
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wine_session  # noqa: E402

DEPLOY = os.environ["SONGDL_DEPLOY_DIR"]
PACKAGE = os.environ["SONGDL_PACKAGE_DIR"]
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\song-downloader"
ENV = wine_session.environment()


def wine(*arguments):
    return wine_session.run(ENV, *arguments)


def deployed_files():
    return sorted(os.path.relpath(os.path.join(root, name), DEPLOY)
                  for root, _, names in os.walk(DEPLOY) for name in names)


def installed_files(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


class InstallerUnderWineTest(unittest.TestCase):
    def test_install_and_uninstall(self):
        [installer] = glob.glob(os.path.join(PACKAGE, "song-downloader-*-win64.exe"))
        wine_session.start(ENV)
        self.check(installer)

    def check(self, installer):
        target = os.path.join(wine_session.folder_of(ENV, "LOCALAPPDATA"), "Programs", "song-downloader")
        entry = os.path.join(wine_session.folder_of(ENV, "APPDATA"), "Microsoft", "Windows", "Start Menu", "Programs",
                             "MP3歌曲下载.lnk")
        self.assertEqual(wine(installer, "/S").returncode, 0)

        self.assertEqual(installed_files(target), sorted(deployed_files() + ["uninstall.exe"]))
        for name in deployed_files():
            with open(os.path.join(DEPLOY, name), "rb") as shipped, open(os.path.join(target, name), "rb") as put:
                self.assertEqual(put.read(), shipped.read(), name)
        self.assertTrue(os.path.isfile(entry), entry)
        listed = wine("reg", "query", KEY, "/v", "DisplayName").stdout.decode("utf-8", "replace")
        self.assertIn("song-downloader", listed)

        # A file of the user's beside the program stays, and with it the folder.
        with open(os.path.join(target, "notes.txt"), "w", encoding="utf-8") as notes:
            notes.write("mine\n")
        self.assertEqual(wine(os.path.join(target, "uninstall.exe"), "/S").returncode, 0)
        # The uninstaller runs on from a copy of itself: wait until it is done.
        deadline = time.monotonic() + 120
        while os.path.exists(os.path.join(target, "uninstall.exe")) and time.monotonic() < deadline:
            time.sleep(0.5)
        time.sleep(1)
        self.assertEqual(installed_files(target), ["notes.txt"])
        self.assertFalse(os.path.exists(entry))
        self.assertNotEqual(wine("reg", "query", KEY).returncode, 0)
        os.remove(os.path.join(target, "notes.txt"))
        os.rmdir(target)


if __name__ == "__main__":
    unittest.main(verbosity=2)
