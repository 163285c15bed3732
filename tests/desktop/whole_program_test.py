# SPDX-License-Identifier: MIT
"""The built program in a real X session, used with the mouse and keyboard as a person would.

The program is installed into a scratch prefix and started by its menu entry's Exec line.
The program and this test meet on the private session's accessibility bus (AT-SPI), which
is how the rows are read from outside the program.
Environment: SONGDL_BIN_DIR (the built programs), SONGDL_BUILD_DIR, SONGDL_SCREENSHOT_DIR (where pictures go).
"""

import os
import shutil
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import atspi_view as view  # noqa: E402
import programs  # noqa: E402
import session  # noqa: E402
import xinput  # noqa: E402
import xserver  # noqa: E402

BIN_DIR = os.environ["SONGDL_BIN_DIR"]
BUILD_DIR = os.environ["SONGDL_BUILD_DIR"]
SCREENSHOT_DIR = os.environ["SONGDL_SCREENSHOT_DIR"]
TITLE = "MP3歌曲下载===下载速度取决于您的网速"

# The stand-in's catalogue: library 酷狗 (kg) finds four songs for "海".
FOUND_ROWS = [
    "0:张雨生  大海  专辑：  带我去月球",
    "1:Beyond  海阔天空  专辑：  Beyond Live 1991",
    "2:凤凰:传奇  海底（原唱：一支榴  专辑：  海底",
    "3:DJ:Wave  看海 / Sea V  专辑：  Shoreline",
]
SAVED_ROWS = ["正在下载：请稍后...", "已保存至本程序运行的文件下！！!!", "\n\n请继续搜索下载"]
PROMPT_ROWS = ["请输入歌曲名称"]
# Row 1 is kg003, "海阔天空<sup>Live</sup>" by Beyond; < > / leave the file name.
TRACK_NAME = "海阔天空supLivesup__Beyond.APE"
MUSIC_FOLDER = "音乐"


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", header[16:24])


class WholeProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="songdl-whole-")
        cls.home = os.path.join(cls.folder, "home")
        # Started from the menu, the program runs (and saves) in the Music folder, made for it.
        cls.work_dir = os.path.join(cls.home, MUSIC_FOLDER)
        cls.log_path = os.path.join(cls.folder, "requests.jsonl")
        prefix = os.path.join(cls.folder, "prefix")
        programs.install(BUILD_DIR, prefix)
        programs.set_music_folder(cls.home, MUSIC_FOLDER)
        cls.processes = []
        try:
            started, environment = session.start(cls.folder)
            cls.processes += started
            # This test reads the accessibility bus of that session too.
            os.environ.update(environment)
            cls.display = environment["DISPLAY"]
            cls.token = programs.new_token()
            cls.standin, cls.service_host = programs.start_standin(BIN_DIR, cls.log_path, cls.token)
            cls.processes.append(cls.standin)
            programs.write_settings(os.path.join(cls.home, ".config"), cls.service_host, cls.token)
            view.start_bus()
            cls.program = programs.start_from_menu(prefix, cls.home)
            cls.processes.append(cls.program)
            cls.app = view.wait_until("the program on the accessibility bus", lambda: view.application(cls.program.pid))
            cls.frame = view.wait_until("the window", lambda: view.find(cls.app, "filler", TITLE))
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        session.stop_all(cls.processes)
        shutil.rmtree(cls.folder, ignore_errors=True)

    # What a person does.

    def pick(self, combo, choice):
        """Opens the box's drop-down list with its arrow and clicks one entry."""
        x, y, width, height = view.box(combo)
        xinput.click(self.display, (x + width - 8, y + height // 2))
        choices = combo.get_child_at_index(0)

        def shown_entry():
            for i in range(choices.get_child_count()):
                entry = choices.get_child_at_index(i)
                if entry.get_name() == choice and view.is_showing(entry):
                    return entry
            return None

        xinput.click(self.display, view.centre(view.wait_until(f"the entry {choice} shown", shown_entry)))
        view.wait_until(f"{choice} chosen", lambda: combo.get_name() == choice)

    def type_into(self, field, text):
        """Clicks into the field and types; what arrived is read back before going on."""
        xinput.click(self.display, view.centre(field))
        # xdotool types a character beyond the keymap by remapping a spare key for a moment;
        # a program slow to see the remapping gets another character, so a person retypes.
        for _ in range(3):
            xinput.key(self.display, "ctrl+a", "BackSpace")
            xinput.type_text(self.display, text)
            try:
                view.wait_until(f"the field to hold {text!r}", lambda: view.text_of(field) == text, timeout=5)
                return
            except AssertionError:
                pass
        self.fail(f"typed {text!r} three times, the field holds {view.text_of(field)!r}")

    def wait_for_rows(self, listing, rows):
        try:
            view.wait_until(f"the rows {rows}", lambda: view.rows(listing) == rows)
        except AssertionError:
            pass  # the comparison below shows what is there instead
        self.assertEqual(view.rows(listing), rows)

    def requests(self):
        return [(entry["port"], entry["method"], entry["target"], entry["body"])
                for entry in programs.read_log(self.log_path)]

    def widget(self, role, name):
        found = view.find(self.app, role, name)
        self.assertIsNotNone(found, f"no {role} named {name}")
        return found

    # The tests.

    def test_widgets_are_named_on_the_accessibility_bus(self):
        for role, name in [("label", "请输入要下载的歌曲"), ("label", "选择音乐库"), ("label", "选择格式"),
                           ("text", "请输入要下载的歌曲"), ("push button", "搜索"),
                           ("scroll bar", "搜索结果滚动条"), ("list", "搜索结果")]:
            self.widget(role, name)
        # Boxes speak their choice as their name; their captions label them.
        boxes = [self.frame.get_child_at_index(i) for i in range(self.frame.get_child_count())]
        boxes = [child for child in boxes if child.get_role_name() == "combo box"]
        self.assertEqual(sorted(view.labelled_by(box)[0] for box in boxes), ["选择格式", "选择音乐库"])
        self.assertEqual(view.labelled_by(self.widget("text", "请输入要下载的歌曲")), ["请输入要下载的歌曲"])

    def test_search_and_download_as_a_person_would(self):
        self.assertEqual(self.requests(), [])
        self.assertEqual(view.box(self.frame), (500, 200, 800, 600))
        listing = self.widget("list", "搜索结果")
        self.assertEqual(view.rows(listing), [])

        self.pick(self.widget("combo box", "QQ"), "酷狗")
        self.pick(self.widget("combo box", "128MP3"), "APE")
        self.type_into(self.widget("text", "请输入要下载的歌曲"), "海")
        xinput.click(self.display, view.centre(self.widget("push button", "搜索")))
        self.wait_for_rows(listing, FOUND_ROWS)

        shot = os.path.join(SCREENSHOT_DIR, "search.png")
        xserver.screenshot(self.display, view.box(self.frame), shot)
        self.assertEqual(png_size(shot), (800, 600))
        self.assertEqual(self.requests(), [("service", "POST", "/music/api.php?search=kg", "w=%E6%B5%B7&p=1&n=20")])
        # The settings file's token reached the service (it answers 403 to any other).
        cookie = dict(programs.read_log(self.log_path)[0]["headers"])["Cookie"]
        self.assertIn(f"encrypt_data={self.token};", cookie)

        xinput.double_click(self.display, view.centre(listing.get_child_at_index(1)))
        self.wait_for_rows(listing, SAVED_ROWS)
        xserver.screenshot(self.display, view.box(self.frame), os.path.join(SCREENSHOT_DIR, "saved.png"))
        self.assertEqual(os.listdir(self.work_dir), [TRACK_NAME])
        with open(os.path.join(self.work_dir, TRACK_NAME), "rb") as track:
            self.assertEqual(track.read(), programs.media_bytes(BIN_DIR, "kg003", "APE"))
        log = programs.read_log(self.log_path)
        self.assertEqual(self.requests()[1:], [
            ("service", "POST", "/music/api.php?get_song=kg", "mid=kg003"),
            ("service", "GET", "/music/api.php?url=kg003&fmt=APE", ""),
            ("media", "GET", "/media/kg003/APE", ""),
        ])
        # The media host gets none of the service's headers, the token least of all.
        self.assertNotIn("Cookie", dict(log[3]["headers"]))
        self.assertNotIn(self.token, str(log[3]))

        # A saved row holds no row number: the prompt, and nothing asked of the service.
        xinput.double_click(self.display, view.centre(listing.get_child_at_index(1)))
        self.wait_for_rows(listing, PROMPT_ROWS)
        self.assertEqual(len(self.requests()), 4)
        self.assertEqual(os.listdir(self.work_dir), [TRACK_NAME])

        # Still running, and still taking input.
        self.assertIsNone(self.program.poll())
        self.type_into(self.widget("text", "请输入要下载的歌曲"), "晴天")
        self.assertEqual(view.rows(listing), PROMPT_ROWS)
        self.assertIsNone(self.program.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
