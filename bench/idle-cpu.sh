#!/usr/bin/env bash
# How much the window program costs while it waits in the main menu: CPU time over ten seconds
# (percent of one core, every thread), the times its threads woke, and peak memory. Runs on a
# private Xvfb so no real screen is needed. Options after the program are its own: with
# `--host 0 --bind 127.0.0.1` it waits for a friend to join as well.
#   bash bench/idle-cpu.sh build/tumblix [OPTION]...
set -euo pipefail

program=$(realpath "${1:?usage: $0 path/to/tumblix [OPTION]...}")
shift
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
(cd "$work/run" && DISPLAY=":$number" exec "$program" --here "$@") >"$work/stdout" 2>"$work/stderr" &
game_pid=$!
sleep "$settle"
if ! kill -0 "$game_pid" 2>/dev/null; then
    echo "tumblix ended early:" >&2
    cat "$work/stderr" >&2
    exit 1
fi

# The scheduler's counts, summed over the threads: processor time in nanoseconds, and the times
# a thread went to sleep and was woken.
cputime() { cat /proc/"$game_pid"/task/*/schedstat | awk '{ t += $1 } END { printf "%d\n", t }'; }
wakes() { cat /proc/"$game_pid"/task/*/status | awk '/^voluntary_ctxt_switches:/ { n += $2 } END { print n }'; }
before=$(cputime)
wakesbefore=$(wakes)
sleep "$measure"
after=$(cputime)
wakesafter=$(wakes)
peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game_pid/status")

awk -v ns=$((after - before)) -v woke=$((wakesafter - wakesbefore)) -v seconds="$measure" -v kib="$peak_kib" 'BEGIN {
    printf "idle CPU in the main menu: %.3f %% of one core over %d s, %.1f wakes a second\n", 100 * ns / 1e9 / seconds, seconds, woke / seconds
    printf "peak memory (VmHWM): %.1f MiB\n", kib / 1024
}'

kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=
echo "tumblix closed with status $status"
