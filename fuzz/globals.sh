#!/usr/bin/env bash
# Every global the game writes must be put back by the fuzzers' fresh start, or an input would see
# what the one before it left, and a fault found could not be replayed from its input alone. Fails
# naming each writable global of the libraries (an object in .data or .bss) that fresh.cpp does not
# mention.
# Usage: globals.sh OBJDUMP LIBRARY... FRESH.CPP
set -euo pipefail
objdump=$1
fresh=${*: -1}
libraries=("${@:2:$#-2}")

missing=0
while read -r name; do
    if ! grep -qw -- "$name" "$fresh"; then
        echo "fresh.cpp does not put back $name"
        missing=1
    fi
done < <("$objdump" -t -C "${libraries[@]}" |
    awk '$3 == "O" && $4 ~ /^\.(bss|data)(\.|$)/ && $4 !~ /^\.data\.rel\.ro/ {
        name = $6; for (i = 7; i <= NF; ++i) name = name " " $i
        if (name !~ /^[._]/) print name
    }' | sed 's/.*:://' | sort -u)
[ "$missing" -eq 0 ] && echo "every global is put back"
exit "$missing"
