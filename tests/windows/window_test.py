# SPDX-License-Identifier: MIT
"""song-downloader.exe of the Windows folder under Wine and a private Xvfb, against the Linux
stand-in on loopback, its settings in %APPDATA% as a Windows user keeps them: the window
opens laid out (screenshot in SONGDL_SCREENSHOT_DIR), a search asks the service and lists
rows, and a double-click on the first row saves that song's track, byte for byte what the
Linux songdl saves for the same row. Wine has no accessibility bus, so the window is found
by its title and its list by its background colour, and driven with keys and the pointer.

Environment: SONGDL_DEPLOY_DIR, SONGDL_HOST_BIN_DIR, SONGDL_SCREENSHOT_DIR, WINEPREFIX.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))

import programs  # noqa: E402
import xinput  # noqa: E402
import xserver  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wine_session  # noqa: E402

DEPLOY = os.environ["SONGDL_DEPLOY_DIR"]
HOST_BIN = os.environ["SONGDL_HOST_BIN_DIR"]
SHOTS = os.environ["SONGDL_SCREENSHOT_DIR"]
TITLE = "MP3歌曲下载===下载速度取决于您的网速"
LIST_COLOUR = "#EEE5DE"
QUERY = "e"  # plain ASCII: xdotool types it into Wine without keyboard remapping
# The user-interface font of Chinese Windows 10 and 11: Microsoft YaHei UI, 9 points, 12 pixels
# at 96 dpi. Qt takes it (the message font) for the captions without a font of their own, such
# as the button's "搜索". A Wine prefix has Tahoma there instead, with no Chinese of its own:
# Wine draws "搜索" through its own font links, small and with strokes missing. So the prefix
# is given the font Windows has, with the build machine's WenQuanYi Zen Hei under its name;
# nothing of it is shipped.
UI_FONT = "Microsoft YaHei UI"
UI_FONT_STANDIN = "WenQuanYi Zen Hei"
UI_FONT_PIXELS = 12


def wait_for(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.25)


def xdotool(display, *arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=30,
                          env=dict(os.environ, DISPLAY=display)).stdout


def give_prefix_ui_font(env):
    """Makes UI_FONT at UI_FONT_PIXELS the prefix's message font (a LOGFONTW in the registry, as
    Windows keeps it), drawn with UI_FONT_STANDIN; takes effect for programs started after."""
    logfont = struct.pack("<5i8B", -UI_FONT_PIXELS, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0)
    logfont += UI_FONT.encode("utf-16-le").ljust(64, b"\0")
    for key, name, kind, value in (
            (r"HKCU\Control Panel\Desktop\WindowMetrics", "MessageFont", "REG_BINARY", logfont.hex()),
            (r"HKCU\Software\Wine\Fonts\Replacements", UI_FONT, "REG_SZ", UI_FONT_STANDIN)):
        added = wine_session.run(env, "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f")
        assert added.returncode == 0, added


def ink_box(picture, box):
    """(x, y, width, height) of the dark pixels (text, not frames) in a box of a picture."""
    x, y, width, height = box
    geometry = subprocess.run(
        ["convert", picture, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "gray",
         "-threshold", "40%", "-negate", "-trim", "-format", "%w %h %X %Y", "info:"],
        capture_output=True, text=True, check=True, timeout=60).stdout.split()
    ink_width, ink_height, ink_x, ink_y = (int(value) for value in geometry)
    return ink_x, ink_y, ink_width, ink_height


def box_of_colour(picture, colour):
    """(x, y, width, height) of the pixels of one colour in a picture, by ImageMagick."""
    geometry = subprocess.run(
        ["convert", picture, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
         "-trim", "-format", "%w %h %X %Y", "info:"],
        capture_output=True, text=True, check=True, timeout=60).stdout.split()
    width, height, x, y = (int(value) for value in geometry)
    return x, y, width, height


class WindowUnderWineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="songdl-wine-window-")
        cls.log = os.path.join(cls.folder, "requests.log")
        cls.token = programs.new_token()
        cls.standin, cls.host = programs.start_standin(HOST_BIN, cls.log, cls.token)
        cls.xvfb, cls.display = xserver.start_xvfb()
        cls.env = wine_session.environment(DISPLAY=cls.display)
        wine_session.start(cls.env, fresh=True)
        give_prefix_ui_font(cls.env)
        wine_session.start(cls.env, fresh=True)
        cls.appdata = wine_session.folder_of(cls.env, "APPDATA")
        assert os.path.isdir(cls.appdata), cls.appdata

    @classmethod
    def tearDownClass(cls):
        xserver.stop(cls.xvfb)
        xserver.stop(cls.standin)
        shutil.rmtree(os.path.join(cls.appdata, "song-downloader"), ignore_errors=True)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def write_settings(self):
        programs.write_settings(self.appdata, self.host, self.token)

    def test_without_settings_it_ends_at_once(self):
        shutil.rmtree(os.path.join(self.appdata, "song-downloader"), ignore_errors=True)
        started = time.monotonic()
        run = wine_session.run(self.env, os.path.join(DEPLOY, "song-downloader.exe"), cwd=self.folder)
        self.assertEqual(run.returncode, 2)
        self.assertLess(time.monotonic() - started, 60)
        line = run.stderr.decode("utf-8").replace("\r\n", "\n").splitlines()[0]
        self.assertRegex(line, r"^song-downloader: service_host is not set: set SONG_DOWNLOADER_SERVICE_HOST or "
                               r"service_host in C:/users/[^/]+/AppData/Roaming/song-downloader/settings\.ini$")

    def test_the_button_caption_is_drawn_at_the_size_of_its_font(self):
        self.write_settings()
        program = subprocess.Popen(["wine", os.path.join(DEPLOY, "song-downloader.exe")], cwd=self.folder,
                                   env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            window = wait_for(lambda: xdotool(self.display, "search", "--onlyvisible", "--name", "下载速度").split(),
                              "the window", 120)[0]
            time.sleep(2)  # drawn by now
            geometry = xdotool(self.display, "getwindowgeometry", window)
            x, y = (int(value) for value in re.search(r"Position: (\d+),(\d+)", geometry).groups())
            screen = os.path.join(self.folder, "caption.png")
            xserver.screenshot(self.display, (0, 0, 1600, 1000), screen)
            list_x, list_y, list_width, _ = box_of_colour(screen, LIST_COLOUR)
            # The button ends where the list ends (both right-aligned in one column), above it,
            # and is narrower than 80 pixels there; nothing else in that strip is dark.
            strip = (list_x + list_width - 80, y, 80, list_y - y)
            _, _, width, height = ink_box(screen, strip)
            shutil.copy(screen, os.path.join(SHOTS, "caption.png"))
            # A Chinese character's strokes fill its font's pixel size, the two side by side.
            self.assertGreaterEqual(height, UI_FONT_PIXELS - 1, f"搜索 drawn {width}x{height} pixels")
            self.assertLessEqual(height, UI_FONT_PIXELS + 1, f"搜索 drawn {width}x{height} pixels")
            self.assertGreaterEqual(width, 2 * (UI_FONT_PIXELS - 2), f"搜索 drawn {width}x{height} pixels")
            self.assertIsNone(program.poll())
        finally:
            program.kill()
            program.wait()

    def test_search_and_download_as_a_person_would(self):
        self.write_settings()
        work = os.path.join(self.folder, "Music")
        os.makedirs(work)
        errors = tempfile.TemporaryFile()
        program = subprocess.Popen(["wine", os.path.join(DEPLOY, "song-downloader.exe")], cwd=work, env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
        try:
            window = wait_for(lambda: xdotool(self.display, "search", "--onlyvisible", "--name", "下载速度").split(),
                              "the window", 120)[0]
            time.sleep(2)  # drawn by now
            geometry = xdotool(self.display, "getwindowgeometry", window)
            x, y = (int(value) for value in re.search(r"Position: (\d+),(\d+)", geometry).groups())
            width, height = (int(value) for value in re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
            self.assertEqual((width, height), (800, 600))
            xserver.screenshot(self.display, (x, y, width, height), os.path.join(SHOTS, "window.png"))

            screen = os.path.join(self.folder, "screen.png")
            xserver.screenshot(self.display, (0, 0, 1600, 1000), screen)
            list_x, list_y, list_width, list_height = box_of_colour(screen, LIST_COLOUR)
            self.assertGreater(list_width, 300)
            self.assertGreater(list_height, 200)

            # From the list back to the entry (list, button, entry), type, then press 搜索.
            xinput.click(self.display, (list_x + list_width // 2, list_y + list_height // 2))
            xinput.key(self.display, "shift+Tab", "shift+Tab")
            xinput.type_text(self.display, QUERY)
            xinput.key(self.display, "Tab", "space")
            wait_for(lambda: any("search=qq" in entry["target"] for entry in programs.read_log(self.log)),
                     "the search request")
            time.sleep(1.5)
            xserver.screenshot(self.display, (x, y, width, height), os.path.join(SHOTS, "search.png"))

            # The first row, as the Linux songdl saves it from the same search.
            expected_dir = os.path.join(self.folder, "linux")
            linux = subprocess.run([os.path.join(HOST_BIN, "songdl"), "get", QUERY, "-n", "0", "-o", expected_dir,
                                    "--no-tags"],
                                   env=dict(self.env, SONG_DOWNLOADER_SERVICE_HOST=self.host,
                                            SONG_DOWNLOADER_COOKIE_TOKEN=self.token),
                                   capture_output=True, timeout=120)
            self.assertEqual(linux.returncode, 0, linux.stderr)
            [name] = os.listdir(expected_dir)

            xinput.double_click(self.display, (list_x + 40, list_y + 10))
            saved = os.path.join(work, name)
            wait_for(lambda: os.path.exists(saved), f"{name} in the working folder")
            with open(saved, "rb") as file, open(os.path.join(expected_dir, name), "rb") as expected:
                self.assertEqual(file.read(), expected.read())
            self.assertEqual(sorted(os.listdir(work)), [name])
            time.sleep(1)
            xserver.screenshot(self.display, (x, y, width, height), os.path.join(SHOTS, "saved.png"))
            self.assertIsNone(program.poll())
        finally:
            program.kill()
            program.wait()
        errors.seek(0)
        self.assertNotIn(self.token.encode(), errors.read())
        errors.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
