#!/usr/bin/env bash
# How fast the headless runner plays: one hour of game time of one-player games, played with turns,
# moves and drops (and, between games, the banner, the name entry and the menu), five times.
# Prints the median wall time. Usage: bash bench/headless-speed.sh [build/tumblix-headless]
set -euo pipefail
runner=$(realpath "${1:-build/tumblix-headless}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only keys that keep the main menu's highlight on "1 Player Game", so Enter always starts a game.
awk 'BEGIN {
    print "wait 100"
    for (t = 0; t < 3600 * 4; ++t) {
        k = t % 8
        if (k == 7) print "key Enter"; else if (k % 2) print "key Left"; else print "key Up"
        print "wait 250"
    }
    print "state end.json"
}' > "$work/hour.txt"

times=()
for run in 1 2 3 4 5; do
    rm -f "$work"/TUMBLIX.*
    start=$(date +%s.%N)
    (cd "$work" && "$runner" hour.txt)
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "one hour of game time: median %.2f s over %d runs (min %.2f, max %.2f)\n", t[int((NR + 1) / 2)], NR, t[1], t[NR] }'
