#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Qt for 64-bit Windows (MinGW-w64, posix threads) from Debian's own qt6-base source
# package, so that it matches the host Qt tools of /usr exactly. The result is cached under
# ~/.cache/song-downloader/, keyed by the Qt version and the configure options, and built only
# when that cache lacks it; SONGDL_PREBUILT=DIR takes the build from DIR's
# qt-6.4.2-win64-KEY.tar.xz instead, when there is one (scripts/windows/cache.sh). Prints the
# Qt prefix on its last line. With --cached it builds nothing: it prints the prefix when the
# cache (or a prebuilt archive) has it, and fails otherwise.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

qt_version=6.4.2
# Exactly this Debian source is built (a point release would change what the key names). The
# key is computed from qt_version and the options alone, so that prebuilt archives keep their
# names: a new Debian revision here must come with a new key (an option, or the version).
qt_source_version=6.4.2+dfsg-10
# What the two programs need: Core, Gui, Widgets, Network (Schannel for https), Test for the
# unit tests under Wine, accessibility. OpenGL, D-Bus, SQL, printing and the like are left out;
# the dfsg source has no wintab.h, hence no tablet events.
qt_options=(
  -release -xplatform win32-g++ -qt-host-path /usr
  -nomake tests -nomake examples
  -no-opengl -no-dbus -no-icu -schannel -no-openssl
  -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz
  -no-feature-sql -no-feature-printsupport -no-feature-concurrent -no-feature-tabletevent
)
# shellcheck source=scripts/windows/cache.sh
source "$here/cache.sh"
use_cache qt "$qt_version" "${qt_options[@]}"
[ "${1:-}" != --cached ] || exit 1

bash "$here/setup.sh" >&2

work="$cache/qt-build-$key"
mkdir -p "$work"
cd "$work"
if [ ! -d "qtbase-everywhere-src-$qt_version" ]; then
  fetch_source qt6-base "$qt_source_version"
  tar xf qt6-base_"${qt_source_version%-*}".orig.tar.xz
fi

rm -rf build "$prefix"
mkdir build
cd build
echo "Configuring Qt $qt_version for Windows (under a minute)" >&2
"../qtbase-everywhere-src-$qt_version/configure" -prefix "$prefix" "${qt_options[@]}" \
  -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 \
  || { tail -40 configure.log >&2; exit 1; }

# About 1,200 steps, roughly an hour on two cores: one progress line a minute.
echo "Building Qt $qt_version for Windows: about an hour on two cores, once (cached in $prefix)" >&2
ninja >ninja.log 2>&1 &
builder=$!
while kill -0 "$builder" 2>/dev/null; do
  sleep 60
  kill -0 "$builder" 2>/dev/null || break
  echo "  Qt for Windows: $(grep -o '^\[[0-9]*/[0-9]*\]' ninja.log | tail -1) steps done" >&2
done
wait "$builder" || { tail -40 ninja.log >&2; exit 1; }
ninja install >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
touch "$prefix/.complete"
cd "$cache"
rm -rf "$work"
echo "$prefix"
