#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the scripts that build a library for Windows once. use_cache NAME VERSION OPTION...
# sets cache (~/.cache/song-downloader, or SONGDL_CACHE), key (from the version and the
# options) and prefix (cache/NAME-VERSION-win64-KEY); when that build is complete already it
# prints the prefix and ends the script.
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
}
