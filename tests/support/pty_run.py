#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command on a pseudo-terminal and copies everything it shows to standard output, as it comes;
exits with the command's status. The terminal has PTY_COLUMNS columns and PTY_LINES lines
(100 and 30 unless set). Standard input is passed on unchanged, so the command sees a
terminal only on its output; with PTY_INPUT=1 the terminal is its standard input too, and
its controlling terminal: the bytes of this script's standard input are typed into it as
they come (a line feed or a carriage return ends a line, \\x03 is Ctrl-C, \\x04 Ctrl-D).
SIGINT and SIGTERM are passed on to the command."""
import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios

columns = int(os.environ.get("PTY_COLUMNS", "100"))
lines = int(os.environ.get("PTY_LINES", "30"))
typed = os.environ.get("PTY_INPUT") == "1"
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))
if typed:
    # A session of its own with the terminal as its controlling one, so that a typed Ctrl-C
    # reaches it as SIGINT, as from a shell.
    child = subprocess.Popen(sys.argv[1:], stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
else:
    child = subprocess.Popen(sys.argv[1:], stdout=slave, stderr=slave)
for number in (signal.SIGINT, signal.SIGTERM):
    signal.signal(number, lambda received, frame: child.send_signal(received))
os.close(slave)
sources = [master, sys.stdin.fileno()] if typed else [master]
while True:
    try:
        ready, _, _ = select.select(sources, [], [])
    except InterruptedError:
        continue
    if master not in ready:
        keys = os.read(sys.stdin.fileno(), 65536)
        if keys:
            os.write(master, keys)
        else:
            sources.remove(sys.stdin.fileno())  # nothing more to type; the terminal stays
        continue
    try:
        chunk = os.read(master, 65536)
    except InterruptedError:
        continue
    except OSError:  # EIO: the command and every holder of the terminal are gone
        break
    if not chunk:
        break
    # Passed on as it comes, so a test can wait for what the terminal shows.
    sys.stdout.buffer.write(chunk)
    sys.stdout.buffer.flush()
sys.exit(child.wait())
