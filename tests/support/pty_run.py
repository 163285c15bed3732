#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command on a pseudo-terminal and copies everything it shows to standard output, as it comes;
exits with the command's status. The terminal has PTY_COLUMNS columns and PTY_LINES lines
(100 and 30 unless set). Standard input is passed on unchanged, so the command sees a
terminal only on its output. SIGINT and SIGTERM are passed on to the command."""
import fcntl
import os
import pty
import signal
import struct
import subprocess
import sys
import termios

columns = int(os.environ.get("PTY_COLUMNS", "100"))
lines = int(os.environ.get("PTY_LINES", "30"))
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", lines, columns, 0, 0))
child = subprocess.Popen(sys.argv[1:], stdout=slave, stderr=slave)
for number in (signal.SIGINT, signal.SIGTERM):
    signal.signal(number, lambda received, frame: child.send_signal(received))
os.close(slave)
while True:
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
