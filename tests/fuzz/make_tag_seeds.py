#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of fuzz_tags (tests/data/fuzz-tags/): the stand-in's silent tracks,
cut to a few KB, as served and with the tags hosts put in them (written by mutagen). Each
seed starts with the byte that gives fuzz_tags its piece size: below 128, that many bytes
and one; from 128, 4 KiB for each step past 127.

    tests/fuzz/make_tag_seeds.py build/bin/standin-media-bytes tests/data/fuzz-tags
"""
import os
import shutil
import subprocess
import sys
import tempfile

from mutagen.apev2 import APEv2
from mutagen.id3 import ID3, TALB, TIT2, TPE1
from mutagen.mp4 import MP4


def media(tool, mid, fmt):
    return subprocess.run([tool, mid, fmt], check=True, stdout=subprocess.PIPE).stdout


def mp3_frames(body, count):
    """The first count frames of MPEG-1 Layer III at 44.1 kHz (the stand-in's)."""
    rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    at = 0
    for _ in range(count):
        length = 144 * rates[body[at + 2] >> 4] * 1000 // 44100 + ((body[at + 2] >> 1) & 1)
        at += length
    return body[:at]


def tagged(name, body, tag):
    """body written to a file, tagged there by tag(path), and read back."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(body)
        tag(path)
        with open(path, "rb") as read:
            return read.read()


def id3(version, v1=0):
    def tag(path):
        tags = ID3()
        tags.add(TIT2(encoding=1, text="旧标题"))
        tags.add(TPE1(encoding=1, text="host"))
        tags.add(TALB(encoding=1, text="album"))
        tags.save(path, v2_version=version, v1=v1, padding=lambda info: 64)
    return tag


def ape(path):
    tags = APEv2()
    tags["Title"] = "旧标题"
    tags["Artist"] = "host"
    tags.save(path)


def mp4(path):
    tags = MP4(path)
    tags["\xa9nam"] = "旧标题"
    tags["\xa9day"] = "1999"
    tags.save(padding=lambda info: 0)


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    mp3 = mp3_frames(media(tool, "qq001", "128MP3"), 4)
    monkey = media(tool, "qq001", "APE")
    m4a = media(tool, "qq001", "24AAC")
    seeds = {  # name: (piece size byte, body)
        "mp3-plain.mp3": (0, mp3),
        "mp3-id3v23.mp3": (6, tagged("a.mp3", mp3, id3(3))),
        "mp3-id3v24-ape-id3v1.mp3": (128, tagged("a.mp3", tagged("a.mp3", mp3, ape), id3(4, v1=2))),
        "ape-plain.ape": (0, monkey),
        "ape-apev2.ape": (6, tagged("a.ape", monkey, ape)),
        "m4a-plain.m4a": (128, m4a),
        "m4a-ilst.m4a": (0, tagged("a.m4a", m4a, mp4)),
        "mv-plain.mp4": (6, media(tool, "wy006", "MV")),
    }
    for name, (piece, body) in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes([piece]) + body)
        print(f"{name}: {len(body) + 1} bytes")
    shutil.rmtree(os.path.join(folder, "__pycache__"), ignore_errors=True)


if __name__ == "__main__":
    main()
