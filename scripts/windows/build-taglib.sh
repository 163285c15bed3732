#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds TagLib for 64-bit Windows (MinGW-w64) from Debian's own taglib source package, the
# same TagLib the Linux build links, as a static library (TagLib may be used under the MPL
# 1.1, whose terms a static link meets; its licence texts ship in the package). No zlib: it
# only reads compressed ID3v2 frames, which no saved track needs. Cached under
# ~/.cache/song-downloader/, keyed by the version and options; built only when the cache
# lacks it (a minute or two), or taken from SONGDL_PREBUILT=DIR's taglib-1.13-win64-KEY.tar.xz
# when there is one (scripts/windows/cache.sh). Prints the prefix on its last line. With --cached
# it builds nothing: it prints the prefix when the cache (or a prebuilt archive) has it, and
# fails otherwise.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

taglib_version=1.13
# Exactly this Debian source is built; as for Qt (build-qt.sh), the key is computed from
# taglib_version and the options, so a new revision here must come with a new key.
taglib_source_version=1.13-2+deb12u1
taglib_options=(-DBUILD_SHARED_LIBS=OFF -DWITH_ZLIB=OFF -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF
  -DBUILD_BINDINGS=OFF -DCMAKE_BUILD_TYPE=Release)
# shellcheck source=scripts/windows/cache.sh
source "$here/cache.sh"
use_cache taglib "$taglib_version" "${taglib_options[@]}"
[ "${1:-}" != --cached ] || exit 1

bash "$here/setup.sh" >&2

work="$cache/taglib-build-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work"
cd "$work"
fetch_source taglib "$taglib_source_version"
echo "Building TagLib $taglib_version for Windows" >&2
tar xf taglib_"${taglib_source_version%-*}".orig.tar.gz
cmake -S "taglib-$taglib_version" -B build -G Ninja "${taglib_options[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" >configure.log 2>&1 \
  || { tail -40 configure.log >&2; exit 1; }
ninja -C build install >build.log 2>&1 || { tail -40 build.log >&2; exit 1; }
mkdir -p "$prefix/share/licenses/taglib"
cp "taglib-$taglib_version"/COPYING.* "$prefix/share/licenses/taglib/"
touch "$prefix/.complete"
cd "$cache"
rm -rf "$work"
echo "$prefix"
