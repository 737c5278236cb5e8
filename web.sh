#!/usr/bin/env bash
# Builds TUMBLIX for the browser into site/ (git ignores it): the page, its script and the
# WebAssembly module, a folder any static web server can serve. `./web.sh serve` builds it and
# serves it on http://localhost:8080/.
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
'' | serve) ;;
*)
    echo "usage: ./web.sh [serve]" >&2
    exit 2
    ;;
esac
bash tools/setup.sh web

# Debian's emscripten runs its optimizer on Debian's acorn, which lives here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The font tool runs at build time under plain node (emcmake would add a flag node has dropped).
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
cmake --build build-web -j"$(nproc)"
rm -rf site
cp -r build-web/site site

if [ "${1:-}" = serve ]; then
    exec node hosts/web/serve.js site 8080
fi
