#!/usr/bin/env bash
# What replays cost: for each kept game in tests/replays, its length, its bytes a minute, the median
# wall time of five headless replays (and so game time per wall time), and the size of its GIF a
# minute. Usage: bash bench/replay.sh [build/tumblix-headless] [tests/replays]
set -euo pipefail
runner=$(realpath "${1:-build/tumblix-headless}")
folder=$(realpath "${2:-tests/replays}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '%-18s %9s %9s %11s %9s %12s %12s\n' replay seconds bytes "bytes/min" "wall s" "game/wall" "GIF KB/min"
for file in "$folder"/*.replay; do
    seconds=$("$runner" --replay "$file" | sed -n 's/.*: \([0-9.]*\) s replayed.*/\1/p')
    bytes=$(stat -c %s "$file")
    walls=()
    for _ in 1 2 3 4 5; do
        start=$(date +%s.%N)
        "$runner" --replay "$file" >/dev/null
        end=$(date +%s.%N)
        walls+=("$(echo "$end - $start" | bc -l)")
    done
    wall=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n 3p)
    "$runner" --replay "$file" --gif out.gif >/dev/null
    gif=$(stat -c %s out.gif)
    awk -v name="$(basename "$file")" -v s="$seconds" -v b="$bytes" -v w="$wall" -v g="$gif" 'BEGIN {
        printf "%-18s %9.1f %9d %11.0f %9.3f %12.0f %12.0f\n", name, s, b, b * 60 / s, w, s / w, g * 60 / s / 1024
    }'
done
