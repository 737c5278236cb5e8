#!/usr/bin/env bash
# Makes sure the Debian packages that building (and, with "test", testing) needs are installed:
# installs them with apt-get when run as root, otherwise prints the line that would and stops.
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl2-dev libpng-dev zlib1g-dev libgif-dev)
if [ "${1:-}" = test ]; then
    packages+=(googletest libgtest-dev xvfb xauth libx11-dev libxtst-dev clang libclang-rt-14-dev llvm time xdotool)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
    echo "Some packages are missing. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
fi
