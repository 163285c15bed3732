#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures build-tsan/ with ThreadSanitizer (clang) and builds only what its tests need:
# songdl, the stand-in and the tests of the threads songdl runs beside its event loop (the
# tsan build preset names them). SONGDL_WERROR=ON makes warnings errors (the test command sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan -DSONGDL_WERROR="${SONGDL_WERROR:-OFF}" >/dev/null
cmake --build --preset tsan -j "$(nproc)"
