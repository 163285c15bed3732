# SPDX-License-Identifier: MIT
"""Closing the real program's window while a download runs: it ends at once and keeps nothing.

Environment: SONGDL_BIN_DIR (the built programs).
"""

import os
import shutil
import stat
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import atspi_view as view  # noqa: E402
import programs  # noqa: E402
import session  # noqa: E402
import xclose  # noqa: E402
import xinput  # noqa: E402
import xserver  # noqa: E402

BIN_DIR = os.environ["SONGDL_BIN_DIR"]
TITLE = "MP3歌曲下载===下载速度取决于您的网速"
FAULT_ROW = "0:替身  故障  专辑：  故障集"
WAITING_ROW = "正在下载：请稍后..."
TRACK_NAME = "故障__替身.MP3"
EARLIER = b"an earlier track of the same name"


def writes_partial_track(pid):
    """True once the process holds a track file still being written (an unnamed file, open)
    with bytes in it: the transfer is under way."""
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        path = os.path.join(folder, fd)
        try:
            if os.readlink(path).endswith(" (deleted)"):
                info = os.stat(path)
                if stat.S_ISREG(info.st_mode) and info.st_size > 0:
                    return True
        except OSError:  # closed meanwhile
            continue
    return False


class CloseDuringDownloadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="songdl-close-")
        cls.log_path = os.path.join(cls.folder, "requests.jsonl")
        cls.processes, cls.display, cls.home, _ = session.start_with_standin(cls.folder, BIN_DIR, cls.log_path)

    @classmethod
    def tearDownClass(cls):
        session.stop_all(cls.processes)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def raw_requests(self):
        return [entry for entry in programs.read_log(self.log_path) if entry["port"] == "raw"]

    def close_during(self, fault):
        work_dir = os.path.join(self.folder, fault)
        os.makedirs(work_dir)
        with open(os.path.join(work_dir, TRACK_NAME), "wb") as earlier:
            earlier.write(EARLIER)
        program = programs.start_program(BIN_DIR, work_dir, self.home)
        self.addCleanup(xserver.stop, program)
        app = view.wait_until("the program on the accessibility bus", lambda: view.application(program.pid))
        view.wait_until("the window", lambda: view.find(app, "filler", TITLE))
        entry = view.find(app, "text", "请输入要下载的歌曲")
        listing = view.find(app, "list", "搜索结果")
        xinput.click(self.display, view.centre(entry))
        xinput.type_text(self.display, "fault:" + fault)
        view.wait_until("the query typed", lambda: view.text_of(entry) == "fault:" + fault)
        xinput.click(self.display, view.centre(view.find(app, "push button", "搜索")))
        view.wait_until("the fault row", lambda: view.rows(listing) == [FAULT_ROW])

        before = len(self.raw_requests())
        xinput.double_click(self.display, view.centre(listing.get_child_at_index(0)))
        view.wait_until("the media request", lambda: len(self.raw_requests()) > before)
        view.wait_until("part of the media in the track file", lambda: writes_partial_track(program.pid))
        self.assertIsNone(program.poll())

        xclose.request_close(self.display, xclose.window_named(self.display, TITLE))
        asked = time.monotonic()
        view.wait_until("the program to end", lambda: program.poll() is not None, timeout=10, step=0.02)
        self.assertLess(time.monotonic() - asked, 1.0)
        self.assertEqual(program.returncode, 0)
        # Nothing new, nothing left over, the earlier track as it was.
        self.assertEqual(os.listdir(work_dir), [TRACK_NAME])
        with open(os.path.join(work_dir, TRACK_NAME), "rb") as track:
            self.assertEqual(track.read(), EARLIER)

    def test_close_during_a_stalled_download(self):
        self.close_during("media-stall")

    def test_close_during_a_trickling_download(self):
        self.close_during("media-slow")


if __name__ == "__main__":
    unittest.main(verbosity=2)
