#!/usr/bin/env bash
# Builds TUMBLIX and runs every test: once as built for play, once under the address and
# undefined-behaviour sanitizers. The window tests need an X display; without one they run in a
# virtual X server.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh test

jobs=$(nproc)
run() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DTUMBLIX_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    if [ -n "${DISPLAY:-}" ]; then
        ctest --test-dir "$dir" --output-on-failure -j"$jobs"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j"$jobs"
    fi
}

run build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTUMBLIX_SANITIZE=ON
