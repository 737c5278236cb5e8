#!/usr/bin/env bash
# Builds TUMBLIX and starts it in play/, where it keeps its files (git ignores that folder).
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
bash tools/configure-play.sh build >/dev/null
cmake --build build --target tumblix -j"$(nproc)"
mkdir -p play
[ -f play/ALPHA.SET ] || cp build/ALPHA.SET play/
cd play
exec ../build/tumblix
