# SPDX-License-Identifier: MIT
"""songdl.exe of the Windows folder under Wine, against the Linux stand-in on loopback:
what it prints (the same as the Linux songdl prints), the files it leaves byte for byte,
its exit status, and the Windows name rules.

Environment: SONGDL_DEPLOY_DIR (build-windows/deploy), SONGDL_HOST_BIN_DIR (bin/ of the
Linux build: standin-service, standin-media-bytes, songdl), WINEPREFIX.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))

import programs  # noqa: E402
import xserver  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wine_session  # noqa: E402

DEPLOY = os.environ["SONGDL_DEPLOY_DIR"]
HOST_BIN = os.environ["SONGDL_HOST_BIN_DIR"]
TOKEN = "5eed" * 64


def text_lines(output):
    """Lines of output as Windows writes them (CR LF), compared as lines."""
    return output.decode("utf-8").replace("\r\n", "\n").splitlines()


def json_lines(output):
    return [json.loads(line) for line in text_lines(output) if line.strip()]


def files_in(folder):
    return sorted(os.listdir(folder))


def read(path):
    with open(path, "rb") as file:
        return file.read()


class SongdlUnderWineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="songdl-wine-")
        cls.log = os.path.join(cls.folder, "requests.log")
        cls.standin, cls.host = programs.start_standin(HOST_BIN, cls.log, TOKEN)
        cls.env = wine_session.environment(SONG_DOWNLOADER_SERVICE_HOST=cls.host, SONG_DOWNLOADER_COOKIE_TOKEN=TOKEN)
        wine_session.start(cls.env)
        version = wine_session.run(cls.env, os.path.join(DEPLOY, "songdl.exe"), "--version")
        assert version.returncode == 0, version

    @classmethod
    def tearDownClass(cls):
        xserver.stop(cls.standin)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.folder)

    def songdl(self, *arguments, stdin=b"", program=None):
        if program == "linux":
            run = subprocess.run([os.path.join(HOST_BIN, "songdl"), *arguments], cwd=self.work, env=self.env,
                                 input=stdin, capture_output=True, timeout=180)
        else:
            run = wine_session.run(self.env, os.path.join(DEPLOY, "songdl.exe"), *arguments, stdin=stdin,
                                   cwd=self.work)
        self.assertNotIn(TOKEN.encode(), run.stdout + run.stderr)
        return run

    def media(self, mid, fmt="128MP3"):
        return programs.media_bytes(HOST_BIN, mid, fmt)

    def search_ids(self, query, library):
        run = self.songdl("search", query, "-l", library, "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        return [song["id"] for song in json_lines(run.stdout)]

    def test_search_prints_what_linux_prints(self):
        for arguments in (("search", "月", "-l", "酷我"), ("search", "爱", "--json"), ("search", "没有这首歌")):
            windows = self.songdl(*arguments)
            linux = self.songdl(*arguments, program="linux")
            self.assertEqual(windows.returncode, 0, windows.stderr)
            self.assertEqual(text_lines(windows.stdout), text_lines(linux.stdout), arguments)
            self.assertTrue(windows.stdout.endswith(b"\r\n"))  # Windows lines
        table = text_lines(self.songdl("search", "月", "-l", "酷我").stdout)
        self.assertEqual(len(table), 4)  # a heading and the three songs
        self.assertIn("月亮代表我的心", table[1])

    def test_get_in_two_formats(self):
        self.assertEqual(self.search_ids("月", "酷我")[0], "kw001")
        for fmt, extension in (("128MP3", "MP3"), ("APE", "APE")):
            run = self.songdl("get", "月", "-l", "酷我", "-n", "0", "-f", fmt, "-o", "tracks", "--no-tags")
            self.assertEqual(run.returncode, 0, run.stderr)
            name = f"月亮代表我的心__邓丽君.{extension}"
            self.assertEqual(read(os.path.join(self.work, "tracks", name)), self.media("kw001", fmt))
            self.assertTrue(text_lines(run.stdout)[-1].startswith("1 saved, 0 replaced, 0 skipped, 0 failed; "),
                            run.stdout)
        self.assertEqual(files_in(os.path.join(self.work, "tracks")),
                         ["月亮代表我的心__邓丽君.APE", "月亮代表我的心__邓丽君.MP3"])

    # Tags by default, written by the same TagLib as on Linux: the very bytes the Linux songdl
    # saves, an ID3v2.3 tag before the media the stand-in sent.
    def test_tagged_as_on_linux(self):
        for fmt, extension in (("128MP3", "MP3"), ("24AAC", "ACC")):
            name = f"月亮代表我的心__邓丽君.{extension}"
            linux = self.songdl("get", "月", "-l", "酷我", "-n", "0", "-f", fmt, "-o", "linux", program="linux")
            windows = self.songdl("get", "月", "-l", "酷我", "-n", "0", "-f", fmt, "-o", "windows")
            self.assertEqual(linux.returncode, 0, linux.stderr)
            self.assertEqual(windows.returncode, 0, windows.stderr)
            tagged = read(os.path.join(self.work, "windows", name))
            self.assertNotEqual(tagged, self.media("kw001", fmt))
            self.assertEqual(tagged, read(os.path.join(self.work, "linux", name)), fmt)
        mp3 = read(os.path.join(self.work, "windows", "月亮代表我的心__邓丽君.MP3"))
        self.assertEqual(mp3[:4], b"ID3\x03")
        self.assertIn("月亮代表我的心".encode("utf-16-le"), mp3)
        size = (mp3[6] << 21) | (mp3[7] << 14) | (mp3[8] << 7) | mp3[9]
        self.assertEqual(mp3[10 + size:], self.media("kw001"))

    def test_batch_with_a_failing_song(self):
        lines = "酷我\t月亮代表我的心\nqq\t没有这首歌\n\n# a comment\n酷狗\t大海\n"
        run = self.songdl("batch", "-", "--json", "-j", "2", "--no-tags", stdin=lines.encode("utf-8"))
        self.assertEqual(run.returncode, 1, run.stderr)
        events = json_lines(run.stdout)
        by_query = {event.get("query"): event for event in events if event["event"] not in ("summary", "progress")}
        self.assertEqual(by_query["月亮代表我的心"]["event"], "saved")
        self.assertEqual(by_query["大海"]["event"], "saved")
        self.assertEqual(by_query["没有这首歌"]["event"], "failed")
        summary = dict(events[-1])
        self.assertGreaterEqual(summary.pop("seconds"), 0)
        self.assertEqual(summary, {"event": "summary", "saved": 2, "replaced": 0, "skipped": 0, "failed": 1,
                                   "stopped": 0, "not_started": 0, "interrupted": False,
                                   "bytes": len(self.media("kw001")) + len(self.media("kg001"))})
        # The saved files as Windows names them, with the bytes the stand-in sent.
        saved = by_query["月亮代表我的心"]
        self.assertTrue(saved["file"].endswith("\\月亮代表我的心__邓丽君.MP3"), saved["file"])
        self.assertEqual(saved["bytes"], len(self.media("kw001")))
        self.assertEqual(files_in(self.work), ["大海__张雨生.MP3", "月亮代表我的心__邓丽君.MP3"])
        self.assertEqual(read(os.path.join(self.work, "大海__张雨生.MP3")), self.media("kg001"))
        self.assertEqual(read(os.path.join(self.work, "月亮代表我的心__邓丽君.MP3")), self.media("kw001"))

    # The archive and a Chinese folder made by -o: the second run finds both songs in the
    # archive and asks for no media, even after the tracks were moved away; the archive holds
    # one line a song.
    def test_archive_and_a_chinese_folder(self):
        lines = "酷我\t月亮代表我的心\n酷狗\t大海\n".encode("utf-8")
        arguments = ("batch", "-", "--archive", "已下载.txt", "-o", "音乐\\收藏", "--no-tags", "-j", "2")
        first = self.songdl(*arguments, stdin=lines)
        self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
        folder = os.path.join(self.work, "音乐", "收藏")
        self.assertEqual(files_in(folder), ["大海__张雨生.MP3", "月亮代表我的心__邓丽君.MP3"])
        self.assertEqual(read(os.path.join(folder, "大海__张雨生.MP3")), self.media("kg001"))
        # Each line names the song and the absolute path its file went to.
        archived = sorted(read(os.path.join(self.work, "已下载.txt")).decode().splitlines())
        self.assertEqual([" ".join(line.split(" ")[:2]) for line in archived], ["kg kg001", "kw kw001"])
        self.assertTrue(archived[0].endswith("大海__张雨生.MP3"), archived)
        self.assertTrue(archived[1].endswith("月亮代表我的心__邓丽君.MP3"), archived)
        shutil.rmtree(os.path.join(self.work, "音乐"))
        start = len(programs.read_log(self.log))
        second = self.songdl(*arguments, stdin=lines)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertTrue(text_lines(second.stdout)[-1].startswith("0 saved, 0 replaced, 2 skipped, 0 failed"),
                        second.stdout)
        self.assertEqual([entry for entry in programs.read_log(self.log)[start:] if entry.get("port") != "service"],
                         [])
        self.assertEqual(files_in(os.path.join(self.work, "音乐", "收藏")), [])
        self.assertEqual(len(read(os.path.join(self.work, "已下载.txt")).splitlines()), 2)

    # Only a regular file is an archive: a folder is refused at once, exit 2; a last line
    # without its line feed gets one before the next line is added.
    def test_archive_folder_refused_and_last_line_completed(self):
        os.mkdir(os.path.join(self.work, "记录"))
        refused = self.songdl("get", "月亮之上", "-l", "kw", "--archive", "记录")
        self.assertEqual(refused.returncode, 2, refused.stderr)
        self.assertEqual(text_lines(refused.stderr),
                         ['songdl: Cannot use "记录" as the archive: it is a folder, not a file.'])
        archive = os.path.join(self.work, "已下载.txt")
        with open(archive, "wb") as file:
            file.write(b"kg kg001")
        run = self.songdl("get", "月亮之上", "-l", "kw", "--no-tags", "--archive", "已下载.txt")
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = read(archive).decode().split("\n")
        self.assertEqual(lines[0], "kg kg001")
        self.assertTrue(lines[1].startswith("kw kw006 ") and lines[1].endswith("月亮之上__玲花曾毅.MP3"), lines)
        self.assertEqual(lines[2:], [""])

    def test_a_replaced_track_and_a_link_at_its_name(self):
        name = os.path.join(self.work, "星晴__周杰伦.MP3")
        with open(name, "wb") as file:
            file.write(b"earlier track")
        run = self.songdl("get", "星", "-l", "虾米", "-n", "0", "--no-tags", "--json", "--force-overwrites")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(read(name), self.media("xm001"))
        self.assertTrue(json_lines(run.stdout)[0]["replaced"])

        # A link at the name is replaced by the track; what it points to stays as it was.
        outside = os.path.join(self.folder, "outside-" + os.path.basename(self.work))
        with open(outside, "wb") as file:
            file.write(b"not a track")
        os.remove(name)
        os.symlink(outside, name)
        run = self.songdl("get", "星", "-l", "虾米", "-n", "0", "--no-tags", "--force-overwrites")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertFalse(os.path.islink(name))
        self.assertEqual(read(name), self.media("xm001"))
        self.assertEqual(read(outside), b"not a track")
        self.assertEqual(files_in(self.work), ["星晴__周杰伦.MP3"])

    def test_names_windows_refuses(self):
        ids = self.search_ids("设备名", "百度")
        self.assertEqual(ids, ["bd007", "bd008", "bd009"])
        run = self.songdl("get", "设备名", "-l", "百度", "-n", "0-2", "-j", "1", "--no-tags")
        self.assertEqual(run.returncode, 0, run.stderr)
        expected = {
            "Con_.Live 设备名__Aux.MP3": "bd007",   # Linux: Con.Live 设备名__Aux.MP3
            "com1_.设备名__Port.MP3": "bd008",      # Linux: com1.设备名__Port.MP3
            "设备名 Goodbye...__Mr. Dot..MP3": "bd009",  # the same on both
        }
        self.assertEqual(files_in(self.work), sorted(expected))
        for name, mid in expected.items():
            self.assertEqual(read(os.path.join(self.work, name)), self.media(mid), name)
        self.assertTrue(text_lines(run.stdout)[-1].startswith("3 saved, 0 replaced, 0 skipped, 0 failed; "),
                        run.stdout)

    # A name template makes its folders below -o, each opened below the one before (the
    # Windows form), and a field's slashes never add one: the same tree and bytes as the
    # Linux songdl makes. The playlist is the Linux one with backslashes in its paths.
    def test_folders_by_template_and_a_playlist(self):
        songs = "二重唱\n越界一号\n越界二号\n越界三号\n月亮之上\n".encode("utf-8")
        runs = {}
        for program in ("linux", "windows"):
            os.mkdir(os.path.join(self.work, program))
            runs[program] = self.songdl("batch", "-", "-l", "all", "-o", f"{program}/音乐", "--no-tags", "-j", "2",
                                        "--name", "{singer}/{album}/{title}.{ext}", "--playlist",
                                        f"{program}/list.m3u8", stdin=songs, program=program)
            self.assertEqual(runs[program].returncode, 0, runs[program].stderr)
        trees = {}
        for program in runs:
            root = os.path.join(self.work, program, "音乐")
            trees[program] = {os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"):
                              read(os.path.join(folder, name))
                              for folder, _, names in os.walk(root) for name in names}
        self.assertEqual(sorted(trees["windows"]), ["玲花、曾毅/月亮之上/月亮之上.MP3", "甲歌手、乙歌手/未知专辑/二重唱.MP3",
                                                    "越界一号/越界集/x.MP3", "越界三号/未知专辑/未知标题.MP3",
                                                    "越界二号/未知专辑/etcpasswd.MP3"])
        self.assertEqual(trees["windows"], trees["linux"])
        linux = read(os.path.join(self.work, "linux", "list.m3u8")).decode("utf-8").split("\n")
        expected = [line if line.startswith("#") else line.replace("/", "\\") for line in linux]
        self.assertEqual(read(os.path.join(self.work, "windows", "list.m3u8")).decode("utf-8").split("\n"), expected)
        self.assertIn("音乐\\越界一号\\越界集\\x.MP3", expected)

    # Ctrl-C, as Wine delivers SIGINT to a console program: every transfer stops at once,
    # nothing is left, the earlier track stays, exit status 130.
    def test_interrupt_stops_everything(self):
        earlier = os.path.join(self.work, "故障__替身.MP3")
        with open(earlier, "wb") as file:
            file.write(b"old track")
        start = len(programs.read_log(self.log))
        with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            given.write("fault:media-stall\n".encode("utf-8"))
            given.seek(0)
            process = subprocess.Popen(["wine", os.path.join(DEPLOY, "songdl.exe"), "batch", "-", "--json", "--force-overwrites"],
                                       cwd=self.work, env=self.env, stdin=given, stdout=out, stderr=err)
            self.interrupt_when_stalled(process, start)
            out.seek(0)
            err.seek(0)
            out, err = out.read(), err.read()
        self.assertEqual(process.returncode, 130, err)
        self.assertEqual(files_in(self.work), ["故障__替身.MP3"])
        self.assertEqual(read(earlier), b"old track")
        events = json_lines(out)
        self.assertEqual([event["event"] for event in events if event["event"] != "progress"], ["stopped", "summary"])
        self.assertTrue(events[-1]["interrupted"])

    # Killed outright in the middle of a transfer: the temporary file was marked for deletion
    # until whole, so Windows takes it away with the process; the earlier track stays.
    def test_killed_leaves_nothing(self):
        earlier = os.path.join(self.work, "故障__替身.MP3")
        with open(earlier, "wb") as file:
            file.write(b"old track")
        start = len(programs.read_log(self.log))
        with tempfile.TemporaryFile() as given:
            given.write("fault:media-stall\n".encode("utf-8"))
            given.seek(0)
            process = subprocess.Popen(["wine", os.path.join(DEPLOY, "songdl.exe"), "batch", "-", "-q", "--force-overwrites"],
                                       cwd=self.work, env=self.env, stdin=given, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            self.interrupt_when_stalled(process, start, signal.SIGKILL)
        deadline = time.monotonic() + 30
        while files_in(self.work) != ["故障__替身.MP3"] and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(files_in(self.work), ["故障__替身.MP3"])
        self.assertEqual(read(earlier), b"old track")

    def interrupt_when_stalled(self, process, start, number=signal.SIGINT):
        stalled = "/raw/stall/fault.media-stall/128MP3"
        deadline = time.monotonic() + 60
        while not any(entry["target"] == stalled for entry in programs.read_log(self.log)[start:]):
            self.assertLess(time.monotonic(), deadline, "the stalled transfer never started")
            time.sleep(0.2)
        time.sleep(0.5)
        # The temporary file is there while the transfer stalls.
        self.assertEqual(len(files_in(self.work)), 2)
        process.send_signal(number)
        process.wait(timeout=60)

    def test_missing_settings_end_at_once(self):
        env = wine_session.environment()
        shutil.rmtree(os.path.join(wine_session.folder_of(env, "APPDATA"), "song-downloader"), ignore_errors=True)
        run = wine_session.run(env, os.path.join(DEPLOY, "songdl.exe"), "search", "月", cwd=self.work)
        self.assertEqual(run.returncode, 2)
        line = text_lines(run.stderr)[0]
        self.assertTrue(line.startswith("songdl: service_host is not set: set SONG_DOWNLOADER_SERVICE_HOST or "
                                        "service_host in "), line)
        self.assertTrue(line.endswith("AppData/Roaming/song-downloader/settings.ini"), line)


if __name__ == "__main__":
    unittest.main(verbosity=2)
