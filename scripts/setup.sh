#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building, running and testing need, from Debian's packages, when missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libcpp-httplib-dev
  # Title, artist and album are written into saved tracks with TagLib.
  libtag1-dev
  # songdl's messages are translated with Qt's tools (lupdate, lrelease, qt_add_translations).
  qt6-tools-dev qt6-l10n-tools
  # Qt's own messages (songdl's "Usage:", "Unknown option") in the user's language.
  qt6-translations-l10n
  fonts-wqy-zenhei fonts-liberation2 fontconfig
  xvfb xauth xdotool x11-utils imagemagick curl time
  # bench/batch compares songdl with aria2c.
  aria2
  # The stand-in's sized containers are checked with a second, independent tag reader.
  python3-mutagen
  # The whole-program test reads the window through the accessibility bus (AT-SPI).
  python3 python3-gi gir1.2-atspi-2.0 at-spi2-core dbus-daemon
  # Packing the .deb (CPack with dpkg-shlibdeps) and checking it: its menu entry and the
  # launcher's Music folder, its AppStream metadata, Debian's checker with man pages.
  dpkg-dev file desktop-file-utils xdg-user-dirs appstream lintian man-db
  # The stand-in desktop notification service of the settings notice test.
  python3-dbus
  # The tag tests read the tags back with mutagen too, a reader independent of TagLib.
  python3-mutagen
  # The fuzz target is built with clang and libFuzzer.
  clang-14 libclang-rt-14-dev
  # The format, shell and Python checks of scripts/lint.sh.
  clang-format-14 shellcheck pyflakes3
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
