#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what cross-compiling for Windows, packing and testing under Wine need, when missing,
# and the source entry from which Qt's and TagLib's source packages are fetched. First, what the
# Linux build needs (scripts/setup.sh): Qt for Windows is built against the host's Qt tools
# (qt6-base-dev, qt6-tools-dev, qt6-l10n-tools through QT_HOST_PATH), and the Wine tests use
# the Linux build's stand-in service and songdl.
set -euo pipefail
bash "$(dirname "$0")/../setup.sh"

packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools ninja-build
  wine wine64 nsis zip unzip xvfb xauth xdotool imagemagick
  # The icon: rsvg-convert draws packaging/song-downloader.svg, ImageMagick packs the .ico.
  librsvg2-bin
  dpkg-dev xz-utils
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

sources=/etc/apt/sources.list.d/song-downloader-src.sources
updated=no
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  # The same archive and suites as the machine's main Debian entry, sources only.
  main_entry="$(grep -ls 'debian$' /etc/apt/sources.list.d/*.sources | head -1 || true)"
  uri="http://deb.debian.org/debian"
  suite="$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)"
  if [ -n "$main_entry" ]; then
    uri="$(awk '/^URIs:/ {print $2; exit}' "$main_entry")"
  fi
  printf 'Types: deb-src\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" "$suite" | $sudo tee "$sources" >/dev/null
  $sudo apt-get update -qq
  updated=yes
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
[ "$updated" = yes ] || $sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
