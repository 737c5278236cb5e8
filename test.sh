#!/usr/bin/env bash
# Builds TUMBLIX and runs every test: once as built for play, once under the address and
# undefined-behaviour sanitizers. The window tests need an X display; without one they run in a
# virtual X server. Then the browser's build (./web.sh) is played in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh test

jobs=$(nproc)
# The window tests watch a real window against the clock; on a machine far busier than the suite
# makes it, one may miss its moment. A test that fails is run once more, alone, and the run fails if
# it fails again; the tests that needed it are named.
ctestall='ctest --test-dir "$0" --output-on-failure -j"$1" || {
    echo "test.sh: running the tests that failed once more, one at a time" >&2
    ctest --test-dir "$0" --output-on-failure --rerun-failed
}'
run() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DBUILD_TESTING=ON -DTUMBLIX_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    if [ -n "${DISPLAY:-}" ]; then
        bash -c "$ctestall" "$dir" "$jobs"
    else
        # -noreset: the server would start afresh, refusing connections meanwhile, whenever its
        # last window test has just ended and before the next has begun.
        xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash -c "$ctestall" "$dir" "$jobs"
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
