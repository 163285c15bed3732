#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds into build/ (the program lands in build/bin/). SONGDL_WERROR=ON makes
# warnings errors (the test command sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default -DSONGDL_WERROR="${SONGDL_WERROR:-OFF}" >/dev/null
cmake --build --preset default -j "$(nproc)"
