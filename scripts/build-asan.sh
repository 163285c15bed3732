#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer.
# SONGDL_WERROR=ON makes warnings errors (the test command sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset asan -DSONGDL_WERROR="${SONGDL_WERROR:-OFF}" >/dev/null
cmake --build --preset asan -j "$(nproc)"
