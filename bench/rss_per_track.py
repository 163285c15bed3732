#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs `songdl ... --json` and reads the resident memory of the songdl process from
/proc each time it reports a saved track (the track file is then removed, so a long run
needs little disk). Prints one line: the resident KiB after the first saved track, after
the last, and the most seen. With --tagged, a track saved without its tags ends the run in
failure.
  rss_per_track.py [--tagged] SONGDL_COMMAND...   (the command must include --json)"""
import json
import os
import subprocess
import sys


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


command = sys.argv[1:]
tagged = command[:1] == ["--tagged"]
if tagged:
    command = command[1:]
child = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
seen = []
for line in child.stdout:
    event = json.loads(line)
    if event.get("event") == "saved":
        if tagged and not event.get("tagged"):
            sys.exit(f"a track was saved without its tags: {event}")
        seen.append(resident_kib(child.pid))
        os.remove(event["file"])
    elif event.get("event") == "failed":
        sys.exit(f"a track failed: {event}")
if child.wait() != 0 or not seen:
    sys.exit(f"songdl ended with status {child.returncode} after {len(seen)} tracks")
print(seen[0], seen[-1], max(seen), len(seen))
