#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the finished Windows builds of the cache (~/.cache/song-downloader, or SONGDL_CACHE) into
# archives that scripts/windows/build-qt.sh and build-taglib.sh take with SONGDL_PREBUILT=DIR:
# DIR/NAME-VERSION-win64-KEY.tar.xz, holding the folder of that name, and its .sha256 beside it
# (as `sha256sum` writes it). Only builds of the keys the scripts compute today are packed.
# Usage: pack-cache.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$1"
out="$(cd "$1" && pwd)"
cache="${SONGDL_CACHE:-$HOME/.cache/song-downloader}"

for script in build-qt.sh build-taglib.sh; do
  # --cached prints the prefix the script would use, and fails when that build is not complete.
  if ! prefix="$(SONGDL_PREBUILT='' bash "$here/$script" --cached 2>/dev/null | tail -1)" || [ -z "$prefix" ]; then
    echo "pack-cache: $script's build is not in $cache/ (build it first: bash scripts/build-windows.sh)" >&2
    exit 1
  fi
  base="$(basename "$prefix")"
  archive="$out/$base.tar.xz"
  # Same bytes for the same files: names in order, no owners, times kept.
  tar --sort=name --owner=0 --group=0 --numeric-owner -C "$(dirname "$prefix")" -cf - "$base" \
    | xz -T0 -9 >"$archive.part"
  mv "$archive.part" "$archive"
  (cd "$out" && sha256sum "$base.tar.xz" >"$base.tar.xz.sha256")
  echo "pack-cache: $archive ($(du -h "$archive" | cut -f1))"
done
