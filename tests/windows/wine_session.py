# SPDX-License-Identifier: MIT
"""One Wine session for a test: the build's own prefix (WINEPREFIX), made on first use (some
15 s), one Wine server kept while programs come and go, quiet, and without Wine's menu
builder (it would put the installed entries on the build machine's own desktop menu too).

Wine's own services, started by whichever program needs them first, keep that program's
standard handles open for as long as the server lives: a pipe to them would never end. So
the session is started with no pipes, and programs' output goes through files."""

import os
import subprocess
import tempfile


def environment(**more):
    env = {key: value for key, value in os.environ.items() if not key.startswith("SONG_DOWNLOADER_")}
    env.update({"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "winemenubuilder.exe=d", "LANG": "C.UTF-8"})
    env.update(more)
    return env


def start(env, fresh=False):
    """Makes the prefix when missing and starts its server and services, which stay 30 s
    after the last program. fresh: a server still kept from an earlier test is ended first,
    since Wine's desktop stays on the X display the server's first window program found
    (a window test brings a display of its own)."""
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    if fresh:
        subprocess.run(["wineserver", "-k"], env=env, timeout=60, **quiet)
        subprocess.run(["wineserver", "-w"], env=env, timeout=60, **quiet)
    subprocess.run(["wineserver", "-p30"], env=env, timeout=60, **quiet)
    subprocess.run(["wineboot", "-i"], env=env, timeout=300, check=True, **quiet)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env, timeout=300, check=True, **quiet)


def run(env, *arguments, stdin=b"", cwd=None, timeout=300):
    """Runs a Windows program to its end; returns (exit status, stdout bytes, stderr bytes)
    as subprocess.CompletedProcess."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as given:
        given.write(stdin)
        given.seek(0)
        process = subprocess.run(["wine", *arguments], env=env, cwd=cwd, stdin=given, stdout=out, stderr=err,
                                 timeout=timeout)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(process.args, process.returncode, out.read(), err.read())


def unix_path(env, windows_path):
    return run(env, "winepath", "-u", windows_path).stdout.decode().strip()


def folder_of(env, variable):
    """A folder of the prefix named by a Windows environment variable (APPDATA ...), as the
    build machine sees it."""
    windows_path = run(env, "cmd", "/c", f"echo %{variable}%").stdout.decode().strip()
    return unix_path(env, windows_path)
