# SPDX-License-Identifier: MIT
"""A start without usable settings, as from a menu: the one stderr line, exit status 2 at once,
and a desktop notification saying what to write where, when a session bus is there.

The program is installed into a scratch prefix first, so the example file it names exists.
Environment: SONGDL_BUILD_DIR (the build tree).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import programs  # noqa: E402
import session  # noqa: E402
import xserver  # noqa: E402

BUILD_DIR = os.environ["SONGDL_BUILD_DIR"]
STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_standin.py")
TOKEN = "0123456789abcdef" * 16
# The program ends within the notification service's time-out even when that hangs.
EXIT_BOUND = 10


def missing(settings):
    return f"service_host is not set: set SONG_DOWNLOADER_SERVICE_HOST or service_host in {settings}"


def bad_token(settings):
    return (f"cookie_token from {settings} is not 256 lowercase hexadecimal characters: "
            f"set SONG_DOWNLOADER_COOKIE_TOKEN or cookie_token in {settings}")


def notification(settings, example, error):
    """What the desktop is told, in plain text."""
    return {
        "app_name": "MP3歌曲下载", "replaces_id": 0, "app_icon": "song-downloader",
        "summary": "MP3歌曲下载：设置缺失或有误",
        "body": f"程序未启动。请在设置文件 {settings} 中写好 service_host（音乐服务的地址）和 cookie_token，"
                f"示例文件：{example}\nNot started: {error}. An example settings file is {example}",
        "actions": [], "hints": {"desktop-entry": "song-downloader"}, "expire_timeout": 0,
    }


def escaped(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class SettingsNoticeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="songdl-notice-")
        prefix = os.path.join(cls.folder, "prefix")
        programs.install(BUILD_DIR, prefix)
        cls.program = os.path.join(prefix, "bin", "song-downloader")
        cls.example = os.path.join(prefix, "share", "doc", "song-downloader", "examples", "settings.ini")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.case = tempfile.mkdtemp(dir=self.folder)
        self.runtime = os.path.join(self.case, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.processes = []
        self.log = os.path.join(self.case, "notifications.jsonl")

    def tearDown(self):
        for process in reversed(self.processes):
            xserver.stop(process)

    def bus(self, *standin_options):
        """A private session bus, with the stand-in notification service unless None is given."""
        bus, address = session.start_bus(dict(os.environ, XDG_RUNTIME_DIR=self.runtime))
        self.processes.append(bus)
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        if standin_options != (None,):
            standin = subprocess.Popen(["/usr/bin/python3", STANDIN, self.log, *standin_options],
                                       stdout=subprocess.PIPE, text=True, env=env)
            self.processes.append(standin)
            self.assertEqual(standin.stdout.readline().strip(), "ready")
        return address

    def start(self, config_home, address=None, settings_text=None):
        """Runs the program without a terminal; returns (status, stderr, settings path)."""
        settings = os.path.join(config_home, "song-downloader", "settings.ini")
        if settings_text is not None:
            os.makedirs(os.path.dirname(settings))
            with open(settings, "w", encoding="utf-8") as file:
                file.write(settings_text)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("SONG_DOWNLOADER_") and key != "DBUS_SESSION_BUS_ADDRESS"}
        env.update(HOME=self.case, XDG_CONFIG_HOME=config_home, XDG_RUNTIME_DIR=self.runtime, LANG="C.UTF-8")
        if address:
            env["DBUS_SESSION_BUS_ADDRESS"] = address
        done = subprocess.run([self.program], env=env, cwd=self.case, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=EXIT_BOUND)
        self.assertEqual(done.stdout, "")
        return done.returncode, done.stderr, settings

    def received(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as file:
            return [json.loads(line) for line in file]

    def test_the_example_file_is_installed(self):
        self.assertTrue(os.path.isfile(self.example), self.example)

    def test_nothing_but_the_line_without_a_notification_service(self):
        rows = {"no session bus": None, "bus without notification service": (None,),
                "notification service that never answers": ("--silent",)}
        for name, standin in rows.items():
            with self.subTest(name):
                address = self.bus(*standin) if standin else None
                status, stderr, settings = self.start(os.path.join(self.case, name.replace(" ", "-")), address)
                self.assertEqual(status, 2)
                self.assertEqual(stderr, f"song-downloader: {missing(settings)}\n")
                self.assertEqual(self.received(), [])
                self.tearDown()
                self.processes = []

    def test_the_desktop_is_told_what_to_write_where(self):
        address = self.bus()
        status, stderr, settings = self.start(os.path.join(self.case, "config"), address)
        self.assertEqual(status, 2)
        self.assertEqual(stderr, f"song-downloader: {missing(settings)}\n")
        self.assertEqual(self.received(), [notification(settings, self.example, missing(settings))])

    def test_a_malformed_token_is_named_never_shown(self):
        # A folder name with mark-up characters, for a service that reads the body as mark-up.
        address = self.bus("--markup")
        status, stderr, settings = self.start(os.path.join(self.case, "R&B <config>"), address,
                                              f"service_host=music.example.com\ncookie_token={TOKEN[:255]}G\n")
        self.assertEqual(status, 2)
        self.assertEqual(stderr, f"song-downloader: {bad_token(settings)}\n")
        expected = notification(escaped(settings), escaped(self.example), escaped(bad_token(settings)))
        self.assertEqual(self.received(), [expected])
        self.assertNotIn(TOKEN[:64], json.dumps(self.received()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
