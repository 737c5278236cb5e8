#!/usr/bin/env bash
# Makes sure the Debian packages that building needs are installed: for play by default or with
# "play", for the browser with "web", and for every test (the browser's too) with "test". Installs
# them with apt-get when run as root, otherwise prints the line that would and stops.
set -euo pipefail

packages=(g++ cmake make pkg-config libxcb1-dev libxcb-shm0-dev libxcb-xkb-dev libxkbcommon-x11-dev libsdl2-dev
          libpng-dev zlib1g-dev libgif-dev libwebsocketpp-dev libasio-dev)
case "${1:-}" in
'' | play) ;;
web) packages=(cmake make emscripten) ;;
test)
    packages+=(googletest libgtest-dev xvfb xauth libx11-dev libxtst-dev clang libclang-rt-14-dev llvm time xdotool
               strace emscripten chromium desktop-file-utils man-db appstream iproute2 nftables vde2)
    ;;
*)
    echo "usage: tools/setup.sh [play|web|test]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
# Any Node.js and npm will do, Debian's or one the machine came with, so these go by command.
if { [ "${1:-}" = web ] || [ "${1:-}" = test ]; } && ! command -v node >/dev/null; then
    missing+=(nodejs)
fi
if [ "${1:-}" = test ] && ! command -v npm >/dev/null; then
    missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
    echo "Some packages are missing. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
fi
