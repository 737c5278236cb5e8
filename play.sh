#!/usr/bin/env bash
# Builds TUMBLIX (the game, tumblix-setup and tumblix-headless, all in build/) and starts the game
# in play/, where it keeps its files (git ignores that folder). Options go to the game:
# ./play.sh --keys, ./play.sh --cpu 2, ./play.sh --record game.replay.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
bash tools/configure-play.sh build >/dev/null
cmake --build build --target tumblix tumblix-setup tumblix-headless -j"$(nproc)"
exec build/tumblix --folder play "$@"
