#!/usr/bin/env bash
# How long a watcher who joins a networked game an hour old takes to reach the present. A headless
# host plays two-player Kill games on the real clock (bench/hour-script.sh kill, both players' keys
# typed on the host) for MINUTES (60 unless given); then, REPS times (3) a minute apart, a headless
# watcher joins it on loopback with a script that waits for as much game time as the host has
# played since it started and saves the state there. The time from starting the watcher to that
# state is the time to the present: connecting, taking the whole stream and running the past at
# full speed. It is an upper bound, as the host's game starts a little after its program does.
# Prints each time and the median, and the stream's size.
#   bash bench/net-catchup.sh [build/tumblix-headless] [MINUTES] [REPS]
set -euo pipefail
runner=$(realpath "${1:-build/tumblix-headless}")
minutes=${2:-60}
reps=${3:-3}
work=$(mktemp -d)
host_pid=
cleanup() {
    [[ -n $host_pid ]] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Enough games for the whole measurement: one hour's script after another, without their ends.
mkdir "$work/host"
: >"$work/host/out"
for ((hour = 0; hour * 60 < minutes + reps + 2; ++hour)); do
    bash "$(dirname "$0")/hour-script.sh" kill | grep -v '^state '
done >"$work/host/script.txt"

code=tabo-vike-rasi-dome
start=$(date +%s%N)
(cd "$work/host" && exec "$runner" --host 0 --bind 127.0.0.1 --code "$code" --record host.replay script.txt) \
    >"$work/host/out" 2>"$work/host/errors" &
host_pid=$!
port=
for ((i = 0; i < 100; ++i)); do
    [[ -z $port ]] || break
    sleep 0.1
    port=$(sed -n 's/.*hosting on port \([0-9]*\).*/\1/p' "$work/host/out")
done
[[ -n $port ]] || { echo "the host did not start:" >&2; cat "$work/host/errors" >&2; exit 1; }
echo "host on port $port; joining after $minutes minutes"
sleep $((minutes * 60))

times=()
for ((rep = 1; rep <= reps; ++rep)); do
    mkdir "$work/watcher$rep"
    joined=$(date +%s%N)
    played=$(((joined - start) / 1000000))
    printf 'wait %d\nstate present.json\n' "$played" >"$work/watcher$rep/script.txt"
    (cd "$work/watcher$rep" && "$runner" --watch "127.0.0.1:$port" "$code" script.txt) 2>"$work/watcher$rep/errors" ||
        { echo "the watcher failed:" >&2; cat "$work/watcher$rep/errors" >&2; exit 1; }
    [[ -f $work/watcher$rep/present.json ]] || { echo "the watcher saved no state" >&2; exit 1; }
    took=$(($(stat -c %.9Y "$work/watcher$rep/present.json" | tr -d .) / 1000000 - joined / 1000000))
    times+=("$took")
    echo "watcher $rep: joined a game $((played / 1000)) s old, at the present after $took ms"
    ((rep == reps)) || sleep 60
done
bytes=$(stat -c %s "$work/host/host.replay")
printf '%s\n' "${times[@]}" | sort -n | awk -v bytes="$bytes" '{ t[NR] = $1 } END {
    printf "time to the present: median %d ms over %d watchers (min %d, max %d); the host recording holds %.1f KiB\n", t[int((NR + 1) / 2)], NR, t[1], t[NR], bytes / 1024 }'
