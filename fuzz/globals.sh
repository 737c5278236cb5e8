#!/usr/bin/env bash
# Every global the game writes must be put back by the fuzzers' fresh start, or an input would see
# what the one before it left, and a fault found could not be replayed from its input alone. Fails
# naming each writable global of the game's library that fresh.cpp does not mention.
# Usage: globals.sh NM LIBRARY... FRESH.CPP
set -euo pipefail
nm=$1
fresh=${*: -1}
libraries=("${@:2:$#-2}")

missing=0
while read -r name; do
    if ! grep -qw -- "$name" "$fresh"; then
        echo "fresh.cpp does not put back $name"
        missing=1
    fi
done < <("$nm" -C --defined-only "${libraries[@]}" | awk '$2 ~ /^[bBdD]$/ && $3 !~ /^__/' | cut -d' ' -f3- | sed 's/.*:://' | sort -u)
[ "$missing" -eq 0 ] && echo "every global is put back"
exit "$missing"
