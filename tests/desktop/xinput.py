# SPDX-License-Identifier: MIT
"""Pointer and keyboard input through the X server, as a person gives it (xdotool)."""

import os
import subprocess


def _xdotool(display, *args):
    return subprocess.run(["xdotool", *args], check=True, timeout=30, capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout


def _move(display, point):
    """Moves the pointer and waits until it is there."""
    x, y = point
    # --sync waits for the pointer to move, which never happens when it is already there.
    where = dict(item.split(":") for item in _xdotool(display, "getmouselocation").split())
    if (int(where["x"]), int(where["y"])) != (x, y):
        _xdotool(display, "mousemove", "--sync", str(x), str(y))


def click(display, point):
    _move(display, point)
    _xdotool(display, "click", "1")


def double_click(display, point):
    _move(display, point)
    # Well inside the double-click interval, and slow enough to be two clicks.
    _xdotool(display, "click", "--repeat", "2", "--delay", "80", "1")


def type_text(display, text):
    """Types text into the focused widget; characters beyond the keymap (Chinese) too."""
    _xdotool(display, "type", "--delay", "60", text)


def key(display, *names):
    _xdotool(display, "key", *names)
