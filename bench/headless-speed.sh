#!/usr/bin/env bash
# How fast the headless runner plays one hour of game time (bench/hour-script.sh: one-player games,
# or with `kill` or `race` two-player games), five times. Prints the median wall time.
# Usage: bash bench/headless-speed.sh [build/tumblix-headless] [one|kill|race]
set -euo pipefail
runner=$(realpath "${1:-build/tumblix-headless}")
game=${2:-one}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$(dirname "$0")/hour-script.sh" "$game" >"$work/hour.txt"

times=()
for run in 1 2 3 4 5; do
    rm -f "$work"/TUMBLIX.*
    start=$(date +%s.%N)
    (cd "$work" && "$runner" hour.txt)
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v game="$game" '{ t[NR] = $1 } END { printf "one hour of game time (%s): median %.3f s over %d runs (min %.3f, max %.3f)\n", game, t[int((NR + 1) / 2)], NR, t[1], t[NR] }'
