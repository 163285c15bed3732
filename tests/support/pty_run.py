#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command on a pseudo-terminal of 100 columns and copies everything it shows to
standard output; exits with the command's status. Standard input is passed on unchanged,
so the command sees a terminal only on its output."""
import fcntl
import os
import pty
import struct
import subprocess
import sys
import termios

master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
child = subprocess.Popen(sys.argv[1:], stdout=slave, stderr=slave)
os.close(slave)
shown = bytearray()
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:  # EIO: the command and every holder of the terminal are gone
        break
    if not chunk:
        break
    shown += chunk
sys.stdout.buffer.write(shown)
sys.exit(child.wait())
