#!/usr/bin/env bash
# Builds TUMBLIX and runs every test: once as built for play, once under the address and
# undefined-behaviour sanitizers. The window tests need an X display; without one they run in a
# virtual X server. Then the browser's build (./web.sh) is played in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh test

jobs=$(nproc)
run() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DBUILD_TESTING=ON -DTUMBLIX_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    if [ -n "${DISPLAY:-}" ]; then
        ctest --test-dir "$dir" --output-on-failure -j"$jobs"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j"$jobs"
    fi
}

# The game as ./play.sh builds it, with what only the tests use hidden: neither playing nor
# installing may need it.
bash tools/configure-play.sh build-play --no-warn-unused-cli \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON >/dev/null
cmake --build build-play -j"$jobs"
staging=$(mktemp -d)
cmake --install build-play --prefix "$staging" >/dev/null
rm -rf "$staging"

run build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTUMBLIX_SANITIZE=ON

bash web.sh
# The browser test's one package, as its lock file pins it, in tests/web/node_modules (ignored by git).
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
TUMBLIX_SITE=site TUMBLIX_HEADLESS=build/tumblix-headless node --test tests/web/webtest.js
