#!/usr/bin/env bash
# The settings tool under fire: PAIRS times, two runs at once that change different options of
# the same TUMBLIX.SET (the first level of the one-player game, the speed of the two-player
# games), counting the changes lost and the runs that failed; then KILLS runs killed at a random
# moment of their change, counting the new files they left beside TUMBLIX.SET, and those left
# once one more run has been.
# Usage: bash bench/setup-trial.sh [build/tumblix-setup]   (PAIRS=200 KILLS=1000 by default)
set -euo pipefail
setup=$(realpath "${1:-build/tumblix-setup}")
pairs=${PAIRS:-200}
kills=${KILLS:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The byte at `offset` of TUMBLIX.SET.
byte() { od -An -tu1 -j "$1" -N 1 TUMBLIX.SET | tr -d ' '; }

lost=0
failed=0
for _ in $(seq "$pairs"); do
    rm -f TUMBLIX.SET
    "$setup" --here set 1p level 1 >/dev/null 2>&1
    "$setup" --here set 2p speed fast >/dev/null
    "$setup" --here set 1p level 5 >/dev/null &
    first=$!
    "$setup" --here set 2p speed slow >/dev/null &
    second=$!
    wait $first || failed=$((failed + 1))
    wait $second || failed=$((failed + 1))
    [ "$(byte 0)" = 4 ] || lost=$((lost + 1))
    [ "$(byte 21)" = 6 ] || lost=$((lost + 1))
done
echo "$pairs pairs of runs at once: $lost changes lost, $failed runs failed"

# A run takes some milliseconds from its start, most of them before it writes: it is killed at
# a moment spread over them, and one in a few while its new file is there. Only the runs killed
# count; the new files are counted as the killed runs leave them, and the next run clears them.
leftovers() { find . -maxdepth 1 -name '.TUMBLIX.SET.??????' | wc -l; }
killed=0
: >seen
for i in $(seq "$kills"); do
    while [ "$killed" -lt "$i" ]; do
        "$setup" --here set 1p level $((i % 10 + 1)) >/dev/null 2>&1 &
        child=$!
        sleep "0.00$((RANDOM % 8))$((RANDOM % 10))"
        kill -KILL $child 2>/dev/null || true
        status=0
        wait $child 2>/dev/null || status=$?
        if [ "$status" = 137 ]; then
            killed=$((killed + 1))
            find . -maxdepth 1 -name '.TUMBLIX.SET.??????' >>seen
        fi
    done
done
before=$(leftovers)
"$setup" --here >/dev/null
echo "$kills runs killed: $(sort -u seen | wc -l) new files left by them, $before of them still there at the end of the kills, $(leftovers) after one more run; TUMBLIX.SET holds $(stat -c %s TUMBLIX.SET) bytes"
