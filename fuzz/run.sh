#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour sanitizers) in
# build-fuzz/ and runs each for SECONDS (default 60), starting from its committed corpus in
# fuzz/corpus/TARGET and keeping what it finds new in build-fuzz/found/TARGET. A fault stops the
# run with the input that shows it saved as build-fuzz/faults/TARGET-crash-...
# Usage: fuzz/run.sh [SECONDS] [TARGET...]   (targets: font highscores script settings replay hostmessages
#        peermessages)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(font highscores script settings replay hostmessages peermessages)
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMBLIX_FUZZ=ON \
    -DTUMBLIX_WINDOW=OFF -DTUMBLIX_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz-}"

mkdir -p build-fuzz/faults build-fuzz/logs
for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/found/$target"
    log=build-fuzz/logs/$target.log
    echo "== $target: $seconds s (log in $log)"
    # Absolute paths: the targets work inside a folder of their own.
    seeds=("$root/fuzz/corpus/$target")
    if [ "$target" = replay ]; then
        seeds+=("$root/tests/replays") # the games the window recorded for the replay tests
    fi
    # Replay files are read a chunk at a time: any of up to a megabyte is refused or replayed in
    # far less memory than it could decode into.
    limits=(-rss_limit_mb=2048)
    if [ "$target" = replay ]; then
        limits=(-rss_limit_mb=512 -max_len=1048576)
    fi
    status=0
    "$root/build-fuzz/fuzz/fuzz-$target" -max_total_time="$seconds" -timeout=25 "${limits[@]}" \
        -print_final_stats=1 -artifact_prefix="$root/build-fuzz/faults/$target-" \
        "$root/build-fuzz/found/$target" "${seeds[@]}" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "fuzz-$target found a fault (status $status); the input is in build-fuzz/faults/"
        exit "$status"
    fi
    grep -E 'INITED|DONE|stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log"
done
