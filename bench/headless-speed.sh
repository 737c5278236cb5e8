#!/usr/bin/env bash
# How fast the headless runner plays: one hour of game time of one-player games, played with turns,
# moves and drops (and, between games, the banner, the name entry and the menu), five times.
# With `kill`, an hour of "2 Player Game - Kill" instead: both players' keys, a new game every
# minute (Escape ends the one before, if it has not ended by itself), the shop between levels.
# Prints the median wall time. Usage: bash bench/headless-speed.sh [build/tumblix-headless] [kill]
set -euo pipefail
runner=$(realpath "${1:-build/tumblix-headless}")
game=${2:-one}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$game" = kill ]; then
    # No key that moves the menu's highlight down but those that choose the game, and no Enter
    # but that one: whatever the game's state when the minute is up, the menu never goes astray.
    awk 'BEGIN {
        split("Left Up Left a d a d s Tab Tab", keys, " ")
        srand(1)
        print "wait 100"
        for (t = 0; t < 3600 * 8; ++t) {
            if (t % 480 == 0) {
                print "key Escape"
                print "wait 300"
                print "key Up Up Up Up Up Down Down Enter"
            } else {
                print "key " keys[int(rand() * 10) + 1]
            }
            print "wait 125"
        }
        print "state end.json"
    }' > "$work/hour.txt"
else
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
fi

times=()
for run in 1 2 3 4 5; do
    rm -f "$work"/TUMBLIX.*
    start=$(date +%s.%N)
    (cd "$work" && "$runner" hour.txt)
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v game="$game" '{ t[NR] = $1 } END { printf "one hour of game time (%s): median %.2f s over %d runs (min %.2f, max %.2f)\n", game, t[int((NR + 1) / 2)], NR, t[1], t[NR] }'
