# SPDX-License-Identifier: MIT
"""A private X server for one test run, and pictures of what it shows."""

import os
import subprocess

# Wide enough for the window, which asks for 800x600 at 500,200.
SCREEN = "1600x1000x24"


def start_xvfb():
    """Starts Xvfb on a display number nobody uses; returns (process, ":N")."""
    # -displayfd makes the server pick a free number itself and write it to us, so runs
    # side by side never race for the same display.
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        process.kill()
        raise RuntimeError("Xvfb did not start")
    return process, ":" + number


def stop(process, seconds=10):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if process.stdout:
        process.stdout.close()


def screenshot(display, box, path):
    """Saves the screen area box = (x, y, width, height) as a PNG."""
    x, y, width, height = box
    os.makedirs(os.path.dirname(path), exist_ok=True)
    partial = f"{path}.{os.getpid()}.png"
    # ImageMagick's import reads the screen itself; the picture takes its name only when whole.
    subprocess.run(["import", "-display", display, "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                    "+repage", partial], check=True, timeout=60)
    os.replace(partial, path)
