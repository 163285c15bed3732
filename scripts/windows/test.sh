#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows stage of the test command: builds and packs the Windows programs
# (scripts/build-windows.sh, building Qt for Windows first when the cache lacks it), then runs
# the tests of build-windows/ under Wine: the cross-compiled unit tests, songdl.exe and the
# window against the Linux stand-in (which, with songdl and standin-media-bytes, comes from
# the Linux build in build/). Prints how long the Wine tests took.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target standin-service standin-media-bytes songdl >/dev/null
bash scripts/build-windows.sh
# The Wine prefix (made on first use, some 15 s), its server and services, started with no
# pipes: Wine's services keep the standard handles of the program that starts them.
export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
started=$SECONDS
mkdir -p "$WINEPREFIX"
wineserver -p30 </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
status=0
ctest --test-dir build-windows --output-on-failure || status=$?
echo "windows: the tests under Wine took $((SECONDS - started)) s"
exit "$status"
