#!/usr/bin/env bash
# Configures and builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSONGDL_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$(nproc)"
