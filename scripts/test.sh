#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, checks formatting and the shell scripts (scripts/lint.sh),
# builds, and runs every test; then runs the unit and widget
# tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer, songdl's
# threads in a build with ThreadSanitizer, and the fuzzer for a short while. Each build here
# but the Windows one treats warnings as errors (SONGDL_WERROR=ON). Last, the Windows stage
# (scripts/windows/test.sh): the Windows programs cross-compiled, packed and tested under
# Wine, when Qt for Windows is cached, a prebuilt archive of it is at hand
# (SONGDL_PREBUILT=DIR) or SONGDL_WINDOWS=1 asks for it (it then builds Qt first: about an
# hour, once).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/lint.sh
export SONGDL_WERROR=ON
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
# Only songdl, the stand-in and the tests that run its worker and reader threads: a few
# minutes from a fresh clone. Any race ends the test in failure (tests/CMakeLists.txt).
bash scripts/build-tsan.sh
ctest --preset tsan
nice bash bench/fuzz "${SONGDL_FUZZ_SECONDS:-20}"
# Building Qt for Windows on a fresh machine (about an hour on two cores) would take the whole
# run past the time CI has, so the stage runs when Qt for Windows is cached, when a prebuilt
# archive of it is at hand (SONGDL_PREBUILT, which .ci/run sets), or when asked for.
cached=0
why="$(bash scripts/windows/build-qt.sh --cached 2>&1 >/dev/null)" || cached=$?
if [ "${SONGDL_WINDOWS:-}" = 1 ] || [ "$cached" -eq 0 ]; then
  bash scripts/windows/test.sh
elif [ "$cached" -eq 1 ]; then
  echo "windows: stage skipped: Qt for Windows is neither in ~/.cache/song-downloader/ nor in a prebuilt archive (SONGDL_PREBUILT=DIR); building it takes about an hour: SONGDL_WINDOWS=1 builds it and runs the stage, later runs find it cached"
else
  echo "$why" >&2  # a prebuilt archive refused, and why
  exit "$cached"
fi
