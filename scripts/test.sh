#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then runs the unit and widget
# tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure
bash scripts/build-asan.sh
# The desktop tests (whole program, packaging) run in the plain build only.
ctest --test-dir build-asan --output-on-failure --label-exclude desktop
