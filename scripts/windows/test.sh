#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows stage of the test command: builds and packs the Windows programs
# (scripts/build-windows.sh, building Qt for Windows first when neither the cache nor
# SONGDL_PREBUILT has it, and the Linux stand-in and songdl in build/), then runs the tests of
# build-windows/ under Wine: the cross-compiled unit tests, songdl.exe and the window against
# the Linux stand-in. Prints how long the Wine tests took.
set -euo pipefail
cd "$(dirname "$0")/../.."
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
