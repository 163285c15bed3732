#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, checks formatting and the shell scripts (scripts/lint.sh),
# builds, and runs every test; then runs the unit and widget
# tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzzer for a short while. Last the Windows stage (scripts/windows/test.sh): the Windows
# programs cross-compiled, packed and tested under Wine, when Qt for Windows is in the cache
# already or SONGDL_WINDOWS=1 asks to build it (about an hour, once); SONGDL_WINDOWS=0 skips it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/lint.sh
bash scripts/build.sh
rm -f build/fault_table_summary.txt
status=0
ctest --preset default || status=$?
# test_faults writes its summary line here; a missing file means the table never finished.
cat build/fault_table_summary.txt 2>/dev/null || echo "fault table: no summary (test_faults did not finish)"
[ "$status" -eq 0 ] || exit "$status"
bash scripts/build-asan.sh
# The desktop tests (whole program, packaging) run in the plain build only.
ctest --preset asan
nice bash bench/fuzz "${SONGDL_FUZZ_SECONDS:-20}"
if [ "${SONGDL_WINDOWS:-}" = 1 ] || { [ "${SONGDL_WINDOWS:-}" != 0 ] && bash scripts/windows/build-qt.sh --cached >/dev/null; }; then
  bash scripts/windows/test.sh
elif [ "${SONGDL_WINDOWS:-}" = 0 ]; then
  echo "windows: stage skipped (SONGDL_WINDOWS=0)"
else
  echo "windows: stage skipped: Qt for Windows is not in ~/.cache/song-downloader/ yet (building it takes about an hour on two cores); SONGDL_WINDOWS=1 builds it and runs the stage"
fi
