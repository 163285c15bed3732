#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds both programs for 64-bit Windows 10/11 on this Debian machine, and packs them:
#   - installs what is missing, the Linux build's packages too (scripts/windows/setup.sh runs
#     scripts/setup.sh; SONGDL_NO_INSTALL=1 skips that),
#   - builds Qt for Windows once, cached under ~/.cache/song-downloader/ (about an hour on
#     two cores the first time; scripts/windows/build-qt.sh), and TagLib (a minute or two;
#     scripts/windows/build-taglib.sh), or takes them from SONGDL_PREBUILT=DIR's archives,
#   - builds the Linux pieces the Windows tests run against (the stand-in service, its media
#     bytes helper and the Linux songdl) into build/,
#   - cross-compiles song-downloader.exe and songdl.exe (and the tests that run under Wine)
#     with MinGW-w64 into build-windows/,
#   - lays out build-windows/deploy/ (the programs, the DLLs and plugins they load, the
#     example settings file, the licences), and from it
#   - build-windows/package/song-downloader-VERSION-win64.exe (the installer) and
#     build-windows/package/song-downloader-VERSION-win64.zip (the portable folder).
# Prints how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-windows"

step_started=$SECONDS
took() {
  echo "windows: $1 took $((SECONDS - step_started)) s"
  step_started=$SECONDS
}

[ "${SONGDL_NO_INSTALL:-0}" = 1 ] || bash scripts/windows/setup.sh
took "installing what was missing"
qt_prefix="$(bash scripts/windows/build-qt.sh | tail -1)"
took "Qt for Windows ($qt_prefix)"
taglib_prefix="$(bash scripts/windows/build-taglib.sh | tail -1)"
took "TagLib for Windows ($taglib_prefix)"

# The Linux pieces the Wine tests compare with and talk to (tests/windows/).
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build --target standin-service standin-media-bytes songdl -j "$(nproc)" >build/windows-pieces.log 2>&1 \
  || { tail -40 build/windows-pieces.log >&2; exit 1; }
took "the Linux stand-in and songdl (build/bin)"

# ccache speeds up rebuilds where it is installed; nothing needs it. pkg-config is asked for
# TagLib at every configure (-U): its prefix moves with the cache folder.
launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=
if command -v ccache >/dev/null; then
  launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64-x86_64-programs.cmake" \
  -DCMAKE_PREFIX_PATH="$qt_prefix" -DSONGDL_TAGLIB_PREFIX="$taglib_prefix" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "$launcher" \
  -DSONGDL_HOST_BIN_DIR="$root/build/bin" -U__pkg_config_checked_TagLib >/dev/null
cmake --build "$build" -j "$(nproc)"
took "cross-compiling both programs and the Windows tests"

# The deployed folder: exactly what `cmake --install` puts there, stripped.
deploy="$build/deploy"
rm -rf "$deploy"
cmake --install "$build" --prefix "$deploy" --strip >/dev/null
find "$deploy" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
echo "windows: deploy/ holds $(find "$deploy" -type f | wc -l) files, $(du -sh "$deploy" | cut -f1)"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
bash scripts/windows/pack.sh "$deploy" "$version" "$build/package"
took "deploying and packing"
