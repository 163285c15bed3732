#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, starts the local stand-in music service and the
# program pointed at it; the service stops when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

token=$(od -An -tx1 -N128 /dev/urandom | tr -d ' \n')
export STANDIN_COOKIE_TOKEN="$token"
coproc STANDIN { exec build/bin/standin-service --port 0; }
trap 'kill "$STANDIN_PID" 2>/dev/null || true' EXIT
read -r _ address _ _ <&"${STANDIN[0]}"
echo "stand-in music service at $address"

# Track files land in the folder the program runs in.
mkdir -p demo-tracks
cd demo-tracks
SONG_DOWNLOADER_SERVICE_HOST="$address" SONG_DOWNLOADER_COOKIE_TOKEN="$token" ../build/bin/song-downloader
