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
#
# Without the hour's wait: the same hour of Kill played on the virtual clock and recorded, then
# served as the stream of a game that has come that far (build/bench/netcatchup, which it builds:
# the recording's records, cut into chunks as a live host cuts them, one every 50 ms of game time),
# and REPS watchers (5) one after another, each waiting for the game time the stream holds but the
# last second. Prints the same.
#   bash bench/net-catchup.sh --recorded [build] [REPS]
set -euo pipefail
code=tabo-vike-rasi-dome

# "time to the present: ..." of the times given, and the stream's size.
report() {
    local bytes=$1
    shift
    printf '%s\n' "$@" | sort -n | awk -v bytes="$bytes" '{ t[NR] = $1 } END {
        printf "time to the present: median %d ms over %d watchers (min %d, max %d); the stream holds %.1f KiB\n", t[int((NR + 1) / 2)], NR, t[1], t[NR], bytes / 1024 }'
}

# A watcher in the folder with a script that waits `played` ms and saves the state: how long it took.
watch() {
    local folder=$1 port=$2 played=$3
    mkdir "$folder"
    printf 'wait %d\nstate present.json\n' "$played" >"$folder/script.txt"
    local joined
    joined=$(date +%s%N)
    (cd "$folder" && "$runner" --watch "127.0.0.1:$port" "$code" script.txt) 2>"$folder/errors" ||
        { echo "the watcher failed:" >&2; cat "$folder/errors" >&2; exit 1; }
    [[ -f $folder/present.json ]] || { echo "the watcher saved no state" >&2; exit 1; }
    took=$(($(stat -c %.9Y "$folder/present.json" | tr -d .) / 1000000 - joined / 1000000))
}

if [[ ${1:-} == --recorded ]]; then
    build=$(realpath "${2:-build}")
    runner=$build/tumblix-headless
    reps=${3:-5}
    cmake --build "$build" --target netcatchup tumblix-headless >/dev/null
    work=$(mktemp -d)
    server=
    trap '[[ -z $server ]] || { kill "$server"; wait "$server"; } 2>/dev/null; rm -rf "$work"' EXIT
    bash "$(dirname "$0")/hour-script.sh" kill | grep -v '^state ' >"$work/hour.txt"
    (cd "$work" && "$runner" --record hour.replay hour.txt)
    "$build/bench/netcatchup" "$work/hour.replay" "$code" >"$work/served" 2>"$work/errors" &
    server=$!
    for ((i = 0; i < 100; ++i)); do
        [[ ! -s $work/served ]] || break
        sleep 0.1
    done
    read -r _ port _ played _ bytes <"$work/served" ||
        { echo "the host did not start:" >&2; cat "$work/errors" >&2; exit 1; }
    echo "a stream of $((played / 1000)) s of Kill on port $port"
    times=()
    for ((rep = 1; rep <= reps; ++rep)); do
        watch "$work/watcher$rep" "$port" $((played - 1000))
        times+=("$took")
        echo "watcher $rep: at the present after $took ms"
    done
    report "$bytes" "${times[@]}"
    exit 0
fi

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
    played=$((($(date +%s%N) - start) / 1000000))
    watch "$work/watcher$rep" "$port" "$played"
    times+=("$took")
    echo "watcher $rep: joined a game $((played / 1000)) s old, at the present after $took ms"
    ((rep == reps)) || sleep 60
done
report "$(stat -c %s "$work/host/host.replay")" "${times[@]}"
