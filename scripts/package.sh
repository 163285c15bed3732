#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and packs the program as a .deb in build/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
(cd build && cpack)
ls build/package/*.deb
