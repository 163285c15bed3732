# SPDX-License-Identifier: MIT
"""The start-up time of song-downloader.exe under Wine, to its first drawn frame (bench/wine).

In a private Xvfb, with one Wine server kept between the starts, song-downloader.exe of the
Windows folder is started RUNS times; each time the clock runs from the start of the process
to the first picture of the screen in which the window shows its list, drawn in the list's
own colour (the window is drawn in one go, so that is the first frame). The screen is read
about every 30 ms, which bounds what the figure can tell. Prints one line a start, then the
first start's seconds and the median of the others.

Usage: wine_startup.py DEPLOY_DIR WINEPREFIX [RUNS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "desktop"))
sys.path.insert(0, os.path.join(here, "..", "tests", "windows"))

import wine_session  # noqa: E402
import xserver  # noqa: E402

LIST_COLOUR = bytes.fromhex("EEE5DE")
WIDTH, HEIGHT = (int(value) for value in xserver.SCREEN.split("x")[:2])


def screen_has_list(display):
    """Whether the screen shows a run of the list's colour (a row of 64 such pixels)."""
    picture = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "rgb:-"],
                             capture_output=True, check=True, timeout=60).stdout
    run = LIST_COLOUR * 64
    start = picture.find(run)
    while start != -1 and start % 3:
        start = picture.find(run, start + 1)
    return start != -1


def one_start(env, display, folder):
    started = time.monotonic()
    program = subprocess.Popen(["wine", os.path.join(sys.argv[1], "song-downloader.exe")], cwd=folder, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not screen_has_list(display):
            if program.poll() is not None:
                raise RuntimeError(f"song-downloader.exe ended with status {program.returncode} before drawing")
            if time.monotonic() - started > 120:
                raise RuntimeError("song-downloader.exe drew no window in 120 s")
            time.sleep(0.03)
        return time.monotonic() - started
    finally:
        program.kill()
        program.wait()
        # The window is gone from the screen before the next start.
        deadline = time.monotonic() + 30
        while screen_has_list(display) and time.monotonic() < deadline:
            time.sleep(0.1)


def main():
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    xvfb, display = xserver.start_xvfb()
    folder = tempfile.mkdtemp(prefix="songdl-wine-startup-")
    try:
        # Settings from the environment: nothing is asked of the service before a search.
        env = wine_session.environment(DISPLAY=display, WINEPREFIX=sys.argv[2],
                                       SONG_DOWNLOADER_SERVICE_HOST="127.0.0.1:9")
        wine_session.start(env, fresh=True)
        seconds = []
        for run in range(1 + runs):
            seconds.append(one_start(env, display, folder))
            print(f"  start {run + 1}: {seconds[-1]:.2f} s to the first drawn frame", flush=True)
        print(f"start-up of song-downloader.exe under Wine to its first drawn frame: {seconds[0]:.2f} s the first "
              f"time, {statistics.median(seconds[1:]):.2f} s (median of {runs}) after")
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=sys.argv[2]),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xserver.stop(xvfb)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
