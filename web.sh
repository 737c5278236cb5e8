#!/usr/bin/env bash
# Builds TUMBLIX for the browser into site/ (git ignores it): the page, its script and the
# WebAssembly module, a folder any static web server can serve. `./web.sh serve [PORT]` builds it
# and serves it on http://localhost:PORT/ (8080 unless given).
set -euo pipefail
cd "$(dirname "$0")"
usage() {
    echo "usage: ./web.sh [serve [PORT]]" >&2
    exit 2
}
port=8080
case "${1:-}" in
'') [ $# -eq 0 ] || usage ;;
serve)
    [ $# -le 2 ] || usage
    port=${2:-8080}
    # Said before the build, not after it.
    if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ $((10#$port)) -lt 1 ] || [ $((10#$port)) -gt 65535 ]; then
        echo "./web.sh: the port is a number from 1 to 65535, not '$port'" >&2
        exit 2
    fi
    port=$((10#$port))
    ;;
*) usage ;;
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
    exec node hosts/web/serve.js site "$port"
fi
