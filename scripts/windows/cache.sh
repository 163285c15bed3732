#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the scripts that build a library for Windows once.
#
# use_cache NAME VERSION OPTION... sets cache (~/.cache/song-downloader, or SONGDL_CACHE), key
# (from the version and the options) and prefix (cache/NAME-VERSION-win64-KEY). When that build
# is complete already it prints the prefix and ends the script. Otherwise, when SONGDL_PREBUILT
# names a folder holding NAME-VERSION-win64-KEY.tar.xz (as scripts/windows/pack-cache.sh packs
# it) with its .sha256 beside it, the archive is checked against that sum and unpacked into the
# cache, and the script ends likewise; an archive that does not match its sum is refused (the
# script fails with status 3), and without an archive of this key the caller builds.
use_cache() {
  local name="$1" version="$2"
  shift 2
  key="$(printf '%s\n' "$version" "$@" | sha256sum | cut -c1-12)"
  cache="${SONGDL_CACHE:-$HOME/.cache/song-downloader}"
  prefix="$cache/$name-$version-win64-$key"
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
  [ -n "${SONGDL_PREBUILT:-}" ] || return 0
  local base="$name-$version-win64-$key"
  local archive="$SONGDL_PREBUILT/$base.tar.xz"
  if [ ! -f "$archive" ]; then
    echo "prebuilt: $SONGDL_PREBUILT holds no $base.tar.xz (the build these scripts ask for)" >&2
    return 0
  fi
  unpack_prebuilt "$archive" "$base"
  echo "$prefix"
  exit 0
}

# unpack_prebuilt ARCHIVE BASE: checks ARCHIVE against ARCHIVE.sha256 and unpacks the folder
# BASE it holds into $cache, whole or not at all (the archive's .complete marker may come first).
unpack_prebuilt() {
  local archive="$1" base="$2"
  local expected actual
  if [ ! -f "$archive.sha256" ]; then
    echo "prebuilt: refused $archive: no $(basename "$archive").sha256 beside it" >&2
    exit 3
  fi
  expected="$(awk 'NR == 1 {print $1}' "$archive.sha256")"
  actual="$(sha256sum "$archive" | cut -d' ' -f1)"
  if [ "$expected" != "$actual" ]; then
    echo "prebuilt: refused $archive: its SHA-256 is $actual, its .sha256 says ${expected:-nothing}" >&2
    exit 3
  fi
  mkdir -p "$cache"
  cache="$(cd "$cache" && pwd)"
  prefix="$cache/$base"
  local staging
  staging="$(mktemp -d "$cache/.unpack-XXXXXX")"
  if ! tar -xJf "$archive" -C "$staging" || [ ! -f "$staging/$base/.complete" ]; then
    rm -rf "$staging"
    echo "prebuilt: refused $archive: it does not hold a complete $base/" >&2
    exit 3
  fi
  # A few text files (pkg-config's .pc, Qt's .prl, target_qt.conf, build-internal CMake files)
  # name the folder the archive was made in: they are made to name this one.
  local made_in
  made_in="$(grep -rhoI -m1 "/[^\"' =:;]*/$base" "$staging/$base" | head -1 || true)"
  made_in="${made_in%/"$base"}"
  if [ -n "$made_in" ] && [ "$made_in" != "$cache" ]; then
    grep -rlIF "$made_in/$base" "$staging/$base" | while IFS= read -r file; do
      sed -i "s|$made_in/$base|$cache/$base|g" "$file"
    done
  fi
  rm -rf "${cache:?}/$base"
  mv "$staging/$base" "$cache/$base"
  rm -rf "$staging"
  echo "prebuilt: unpacked $(basename "$archive") into $cache/" >&2
}

# fetch_source PACKAGE VERSION: downloads exactly that version of Debian's source package
# into the current folder (apt's own messages shown) and checks the version its .dsc names.
fetch_source() {
  local package="$1" version="$2"
  echo "Fetching Debian's $package source package, version $version" >&2
  if ! apt-get source --download-only "$package=$version" >&2; then
    echo "error: apt could not fetch $package $version (above); is a deb-src entry for Debian 12 there (scripts/windows/setup.sh adds one) and apt-get update run?" >&2
    exit 1
  fi
  local dsc="${package}_${version#*:}.dsc"
  local found
  found="$(sed -n 's/^Version: //p' "$dsc" 2>/dev/null | head -1)"
  if [ "$found" != "$version" ]; then
    echo "error: the $package source fetched is version ${found:-unknown} ($dsc), not $version, the version this cache key is built from" >&2
    exit 1
  fi
}
