#!/usr/bin/env bash
# How much the window program costs while it waits in the main menu: CPU time over ten seconds
# (percent of one core) and peak memory. Runs on a private Xvfb so no real screen is needed.
#   bash bench/idle-cpu.sh build/tumblix
set -euo pipefail

program=$(realpath "${1:?usage: $0 path/to/tumblix}")
settle=2
measure=10

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the given descriptor.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$displayfd" number || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
exec {displayfd}<&-

mkdir "$work/run"
(cd "$work/run" && DISPLAY=":$number" exec "$program" --here) 2>"$work/stderr" &
game_pid=$!
sleep "$settle"
if ! kill -0 "$game_pid" 2>/dev/null; then
    echo "tumblix ended early:" >&2
    cat "$work/stderr" >&2
    exit 1
fi

cputicks() {
    # utime and stime, fields 14 and 15 of /proc/PID/stat (the name in field 2 has no spaces here)
    awk '{ print $14 + $15 }' "/proc/$game_pid/stat"
}
before=$(cputicks)
sleep "$measure"
after=$(cputicks)
peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game_pid/status")
hz=$(getconf CLK_TCK)

awk -v ticks=$((after - before)) -v hz="$hz" -v seconds="$measure" -v kib="$peak_kib" 'BEGIN {
    printf "idle CPU in the main menu: %.2f %% of one core (%d ticks over %d s)\n", 100 * ticks / hz / seconds, ticks, seconds
    printf "peak memory (VmHWM): %.1f MiB\n", kib / 1024
}'

kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=
echo "tumblix closed with status $status"
