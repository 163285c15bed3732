#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds both programs for 64-bit Windows 10/11 on this Debian machine, and packs them:
#   - installs what is missing (scripts/windows/setup.sh; SONGDL_NO_INSTALL=1 skips that),
#   - builds Qt for Windows once, cached under ~/.cache/song-downloader/ (about an hour on
#     two cores the first time; scripts/windows/build-qt.sh),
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
qt_prefix="$(bash scripts/windows/build-qt.sh | tail -1)"
took "Qt for Windows ($qt_prefix)"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64-x86_64-programs.cmake" \
  -DCMAKE_PREFIX_PATH="$qt_prefix" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DSONGDL_HOST_BIN_DIR="$root/build/bin" >/dev/null
cmake --build "$build" -j "$(nproc)"
took "cross-compiling both programs and the Windows tests"

# The deployed folder: exactly what `cmake --install` puts there, stripped.
deploy="$build/deploy"
rm -rf "$deploy"
cmake --install "$build" --prefix "$deploy" --strip >/dev/null
find "$deploy" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
echo "windows: deploy/ holds $(find "$deploy" -type f | wc -l) files, $(du -sh "$deploy" | cut -f1)"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
package="$build/package"
name="song-downloader-$version-win64"
rm -rf "$package"
mkdir -p "$package/zip"

# The zip unpacks into one folder of the package's name.
cp -r "$deploy" "$package/zip/song-downloader-$version"
(cd "$package/zip" && zip -qr -X "$package/$name.zip" "song-downloader-$version")
rm -rf "$package/zip"

# The installer's file list: every deployed file installed, and removed again, by name.
files="$package/files.nsh"
{
  echo "!macro InstallFiles"
  (cd "$deploy" && find . -type d | sort) | while read -r dir; do
    rel="${dir#./}"
    [ "$rel" = "." ] && rel=""
    echo "  SetOutPath \"\$INSTDIR${rel:+\\${rel//\//\\}}\""
    (cd "$deploy/$dir" && find . -maxdepth 1 -type f | sort) | while read -r file; do
      echo "  File \"$deploy/${rel:+$rel/}${file#./}\""
    done
  done
  echo "!macroend"
  echo "!macro RemoveFiles"
  (cd "$deploy" && find . -type f | sort) | while read -r file; do
    rel="${file#./}"
    echo "  Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  (cd "$deploy" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    rel="${dir#./}"
    echo "  RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
  echo "!macroend"
} >"$files"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DDEPLOY="$deploy" -DFILES="$files" \
  -DICON="$deploy/song-downloader.ico" -DOUTFILE="$package/$name.exe" packaging/windows/installer.nsi
took "deploying and packing"
for file in "$package/$name.exe" "$package/$name.zip"; do
  echo "windows: $(basename "$file"): $(du -h "$file" | cut -f1)"
done
