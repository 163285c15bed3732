#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, checks formatting and the shell scripts (scripts/lint.sh),
# builds, and runs every test; then runs the unit and widget
# tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzzer for a short while. Last, when SONGDL_WINDOWS=1 asks for it, the Windows stage
# (scripts/windows/test.sh): the Windows programs cross-compiled, packed and tested under Wine,
# building Qt for Windows first when the cache lacks it (about an hour, once).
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
# The Windows stage is asked for by SONGDL_WINDOWS=1 for now: songdl's batch input read as it
# comes, its --archive and its folders named by their bytes still use POSIX calls, so the
# cross build of songdl stops there until they have their Windows forms.
if [ "${SONGDL_WINDOWS:-}" = 1 ]; then
  bash scripts/windows/test.sh
else
  echo "windows: stage skipped: songdl's streaming batch input, --archive and byte-named folders are not ported to Windows yet; SONGDL_WINDOWS=1 runs it (and builds Qt for Windows when ~/.cache/song-downloader/ lacks it)"
fi
