#!/usr/bin/env bash
# A guest's key to the guest's picture (bench/netlatency.cpp): a headless host and a guest window,
# first on this machine's loopback, then on two hosts of a lab of network namespaces
# (../shared/netlab/netlab.sh, or NETLAB=PATH) that delay what each sends by DELAY ms (50), a
# round trip of twice that. Each is preceded by the ping round trip measured there (median of 20).
# The lab needs root. Run it after ./test.sh has built everything (it builds netlatency itself).
#   bash bench/net-latency.sh [BUILD] [DELAY] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
delay=${2:-50}
seconds=${3:-30}
netlab=${NETLAB:-}
# In the shared folder beside the repository, or beside the folder of worktrees.
for candidate in ../shared/netlab/netlab.sh ../../shared/netlab/netlab.sh; do
    [[ -n $netlab || ! -f $candidate ]] || netlab=$candidate
done
[[ -n $netlab ]] || { echo "no netlab.sh beside the repository: give its path in NETLAB" >&2; exit 1; }
netlab=$(realpath "$netlab")
# ping, for the round trips.
if ! command -v ping >/dev/null; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "bench/net-latency.sh needs: sudo apt-get install iputils-ping" >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends iputils-ping >/dev/null
fi
cmake --build "$build" --target netlatency >/dev/null

measure() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/netlatency" "$build/tumblix-headless" "$build/tumblix" \
        --seconds "$seconds" "$@"
}
# The median of 20 pings' round trips, in ms.
roundtrip() {
    "$@" -c 20 -i 0.2 -n "$address" | sed -n 's/.*time=\([0-9.]*\) ms/\1/p' | sort -n | sed -n 10p
}

address=127.0.0.1
echo "loopback: ping round trip $(roundtrip ping) ms"
measure

lab=nlat$$
trap 'bash "$netlab" down "$lab" >/dev/null 2>&1 || true' EXIT
bash "$netlab" up "$lab" --hosts 2 --delay "$delay" >/dev/null
address=$(bash "$netlab" ip "$lab" 1)
echo "lab, $delay ms each way: ping round trip $(roundtrip bash "$netlab" exec "$lab" 2 ping) ms"
# The prefixes are run as they are, without a search of the PATH.
shell=$(command -v bash)
measure --address "$address" --host-prefix "$shell $netlab exec $lab 1" --guest-prefix "$shell $netlab exec $lab 2"
