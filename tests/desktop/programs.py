# SPDX-License-Identifier: MIT
"""The stand-in music service and the program under test, each in its own process."""

import json
import os
import secrets
import shlex
import subprocess


def start_standin(bin_dir, log_path, token):
    """Starts standin-service on free loopback ports; returns (process, "127.0.0.1:P")."""
    process = subprocess.Popen(
        [os.path.join(bin_dir, "standin-service"), "--port", "0", "--log", log_path],
        stdout=subprocess.PIPE, text=True, env=dict(os.environ, STANDIN_COOKIE_TOKEN=token))
    # "service 127.0.0.1:P media 127.0.0.1:M"
    words = process.stdout.readline().split()
    if len(words) != 4 or words[0] != "service":
        process.kill()
        raise RuntimeError(f"standin-service did not start: {words}")
    return process, words[1]


def new_token():
    return secrets.token_hex(128)


def write_settings(config_home, service_host, token):
    """The program's own settings file, as a user keeps it."""
    folder = os.path.join(config_home, "song-downloader")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "settings.ini")
    with open(path, "w", encoding="utf-8") as file:
        file.write(f"service_host={service_host}\ncookie_token={token}\n")
    os.chmod(path, 0o600)


def program_environment(home):
    """This session's environment for song-downloader, its settings read from home/.config."""
    env = {key: value for key, value in os.environ.items() if not key.startswith("SONG_DOWNLOADER_")}
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "LANG": "C.UTF-8",
    })
    return env


def start_program(bin_dir, work_dir, home):
    """Starts song-downloader in work_dir in this session, its settings read from home/.config."""
    return subprocess.Popen([os.path.join(bin_dir, "song-downloader")], cwd=work_dir, env=program_environment(home))


def install(build_dir, prefix):
    """cmake --install of the build into prefix, as a package would lay it out."""
    subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL, timeout=120)


def start_from_menu(prefix, home):
    """Runs the Exec line of the menu entry installed in prefix, from another folder, as a
    desktop's menu does; the launcher hands over to the program in the same process."""
    entry = os.path.join(prefix, "share", "applications", "song-downloader.desktop")
    with open(entry, encoding="utf-8") as file:
        exec_line = next(line[len("Exec="):].strip() for line in file if line.startswith("Exec="))
    return subprocess.Popen(shlex.split(exec_line), cwd="/", env=program_environment(home))


def set_music_folder(home, folder):
    """The user's Music folder as xdg-user-dirs keeps it (folder is relative to home)."""
    config = os.path.join(home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as file:
        file.write(f'XDG_MUSIC_DIR="$HOME/{folder}"\n')


def read_log(log_path):
    """Every request the stand-in received so far, oldest first."""
    with open(log_path, encoding="utf-8") as file:
        return [json.loads(line) for line in file if line.strip()]


def media_bytes(bin_dir, mid, fmt):
    """The bytes the stand-in serves for one song and format, computed by its own code."""
    return subprocess.run([os.path.join(bin_dir, "standin-media-bytes"), mid, fmt],
                          check=True, capture_output=True, timeout=30).stdout
