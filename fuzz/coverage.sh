#!/usr/bin/env bash
# Line coverage of each fuzz target's corpus: builds the targets with clang's coverage in
# build-coverage/ (no fuzzer: each reruns its corpus), runs each over fuzz/corpus/TARGET and, when
# fuzz/run.sh has left them, the inputs it found in build-fuzz/found/TARGET, and prints the lines
# of the program (game, screen, clock, emulated PC, runner) each run covered.
# Usage: fuzz/coverage.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(font highscores script settings replay)
fi
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B build-coverage -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMBLIX_WINDOW=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build build-coverage -j"$(nproc)" --target "${targets[@]/#/fuzz-}" >/dev/null

printf '%-12s %8s %10s\n' target inputs "lines"
for target in "${targets[@]}"; do
    corpora=("$root/fuzz/corpus/$target")
    [ "$target" = replay ] && corpora+=("$root/tests/replays")
    [ -d "build-fuzz/found/$target" ] && corpora+=("$root/build-fuzz/found/$target")
    inputs=$(find "${corpora[@]}" -type f | wc -l)
    rm -f "build-coverage/$target".prof*
    LLVM_PROFILE_FILE="$root/build-coverage/$target.profraw" "build-coverage/fuzz/fuzz-$target" "${corpora[@]}" \
        >/dev/null 2>&1
    llvm-profdata-14 merge -o "build-coverage/$target.profdata" "build-coverage/$target.profraw"
    llvm-cov-14 report "build-coverage/fuzz/fuzz-$target" -instr-profile="build-coverage/$target.profdata" \
        -ignore-filename-regex='(fuzz|tests|build-coverage|/usr)/' >"build-coverage/$target.txt"
    printf '%-12s %8s %10s\n' "$target" "$inputs" "$(awk '/^TOTAL/ { print $(NF - 3) }' "build-coverage/$target.txt")"
done
echo "(per file: build-coverage/TARGET.txt)"
