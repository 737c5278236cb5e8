#!/usr/bin/env bash
# What replay files made to cost a reader far more than their size cost the two programs that
# replay: for each (bench/replaybombs.cpp's, a 2 GiB file of zeros and a 6 GiB sparse one, neither
# a replay), the exit status, peak memory and median wall time of RUNS headless replays, then of
# one replay in the window (under xvfb-run when there is no display), ended after WINDOW seconds
# if it runs that long, as a window replay goes at the recorded pace. The creeping and paced games
# are also replayed headless cut to an eighth, a quarter and a half of their bytes, which shows the
# time growing with the game they hold.
# Usage: bash bench/replay-bombs.sh [BUILD]   (after `cmake --build BUILD --target replaybombs`;
#        RUNS=3 WINDOW=20 by default)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-3}
window=${WINDOW:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/bench/replaybombs" . >/dev/null
head -c 2G /dev/zero >zeros-2g.bin
truncate -s 6G sparse-6g.bin
for bomb in creeping paced; do
    size=$(stat -c %s $bomb.rpl)
    for part in 8 4 2; do
        head -c $((size / part)) $bomb.rpl >"$bomb-1of$part.rpl"
    done
done

# One run of "$@" (after the words in `around`, which are not measured): status, peak KB and wall
# seconds in the file `measured`, the first line it said in `said`.
around=()
measure() {
    "${around[@]}" /usr/bin/time -o measured -f '%x %M %e' "$@" >/dev/null 2>said || true
    sed -i '/^Command/d' measured
}

row() {
    local program=$1 file=$2 status kilobytes seconds
    read -r status kilobytes seconds <measured
    printf '%-10s %-18s %12s %4s %8.1f %9.2f  %s\n' "$program" "$file" "$(stat -c %s "$file")" "$status" \
        "$(echo "$kilobytes / 1024" | bc -l)" "$seconds" "$(head -c 110 said | head -n 1)"
}

printf '%-10s %-18s %12s %4s %8s %9s  %s\n' program file bytes exit "peak MB" "wall s" said
for file in keys.rpl still.rpl creeping-1of8.rpl creeping-1of4.rpl creeping-1of2.rpl creeping.rpl \
    paced-1of8.rpl paced-1of4.rpl paced-1of2.rpl paced.rpl zeros-2g.bin sparse-6g.bin; do
    walls=()
    peak=0
    for _ in $(seq "$runs"); do
        measure "$build/tumblix-headless" --replay "$file"
        read -r status kilobytes seconds <measured
        walls+=("$seconds")
        peak=$((kilobytes > peak ? kilobytes : peak))
    done
    median=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    echo "$status $peak $median" >measured
    row headless "$file"
done
around=(env)
if [ -z "${DISPLAY:-}" ]; then
    around=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
# 124: still replaying when it was ended.
for file in keys.rpl still.rpl creeping.rpl paced.rpl zeros-2g.bin sparse-6g.bin; do
    measure timeout -s TERM "$window" "$build/tumblix" --replay "$file"
    row window "$file"
done
