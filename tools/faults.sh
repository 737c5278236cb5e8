#!/usr/bin/env bash
# Fault runs: the game interrupted at each stage (main menu, play, "GAME OVER" banner, name entry,
# the table after it), in three ways, and what the next start finds. The stages are reached by the
# headless runner, on the seed that ends a game of seven drops:
#  - stopped: the script ends there, and the host stops the game at its next call, which is what the
#    window program does when its window is closed or it gets SIGTERM or SIGINT;
#  - SIGTERM and SIGKILL: the runner is killed while it stays at the stage.
# Then a next start views the table. Both files must be whole and valid after the interruption and
# after the next start: TUMBLIX.SET 34 bytes of the defaults the first start wrote; TUMBLIX.HI
# absent (nothing had made it yet) or 90 bytes, best first, each name ended within its 4 bytes.
# Prints a table of stage x interruption; exits 1 if any file is not so.
# Usage: tools/faults.sh [RUNNER]   (RUNNER defaults to build/tumblix-headless)
set -euo pipefail
runner=$(realpath "${1:-build/tumblix-headless}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

defaults=$(printf '\x00\x01\x01\x00\x04\x00\x00\x00\x4B\x00\x4D\x00\x48\x00\x50\x0D\x00\x00\x00\x00\x00\x04\x01\x01\x41\x00\x44\x00\x53\x00\x58\x00\x09\x00' | od -An -v -tx1 | tr -d ' \n')

# The script that takes the game to a stage and leaves it there.
stage() {
    local play='wait 100
key Enter
wait 100'
    local drops
    drops=$(for i in 1 2 3 4 5 6 7; do printf 'key Enter\nwait 300\n'; done)
    case $1 in
    menu) echo "wait 100" ;;
    play) printf '%s\nwait 1000\n' "$play" ;;
    banner) printf '%s\n%s\nwait 1500\n' "$play" "$drops" ;;
    "name entry") printf '%s\n%s\nwait 1500\nkey Escape\nwait 300\nkey Right Down Enter\nwait 100\n' "$play" "$drops" ;;
    table) printf '%s\n%s\nwait 1500\nkey Escape\nwait 300\nkey Right Down Enter Left Enter Up Up Enter\nwait 300\n' \
        "$play" "$drops" ;;
    esac
}

# What a file is like: settings and table, one word each.
settingsfile() {
    if [ ! -e TUMBLIX.SET ]; then
        echo "missing"
    elif [ "$(od -An -v -tx1 TUMBLIX.SET | tr -d ' \n')" = "$defaults" ]; then
        echo "whole"
    else
        echo "BROKEN ($(stat -c %s TUMBLIX.SET) B)"
    fi
}

tablefile() {
    if [ ! -e TUMBLIX.HI ]; then
        echo "none yet"
        return
    fi
    if [ "$(stat -c %s TUMBLIX.HI)" -ne 90 ]; then
        echo "BROKEN ($(stat -c %s TUMBLIX.HI) B)"
        return
    fi
    od -An -v -tu1 -w9 TUMBLIX.HI | awk '
        {
            ended = ($1 == 0 || $2 == 0 || $3 == 0 || $4 == 0)
            score = $5 + 256 * $6 + 65536 * $7 + 16777216 * $8
            if (score >= 2147483648) score -= 4294967296
            if (!ended || (NR > 1 && score > previous)) bad = 1
            previous = score
            name = ""
            for (i = 1; i <= 4 && $i != 0; ++i) name = name sprintf("%c", $i == 32 ? 95 : $i)
            if (NR > 1 && name == last) ++count
            else {
                if (NR > 1) names = names (names == "" ? "" : ",") last (count > 1 ? "x" count : "")
                last = name
                count = 1
            }
        }
        END {
            names = names (names == "" ? "" : ",") last (count > 1 ? "x" count : "")
            print (bad ? "BROKEN " : "whole ") names
        }'
}

printf '%-11s %-13s %-9s %-20s %-9s %s\n' stage interruption settings table "next run" "table after it"
for stagename in menu play banner "name entry" table; do
    for how in stopped SIGTERM SIGKILL; do
        folder=$work/run
        rm -rf "$folder"
        mkdir -p "$folder"
        cd "$folder"
        stage "$stagename" >script.txt
        if [ "$how" = stopped ]; then
            "$runner" --time 6 script.txt 2>>errors.txt || true
        else
            # Stays at the stage, writing a picture a millisecond of game time, until it is killed.
            for i in $(seq 100000); do printf 'dump here.raw\nwait 1\n'; done >>script.txt
            "$runner" --time 6 script.txt 2>>errors.txt &
            pid=$!
            for i in $(seq 200); do
                [ -e here.raw ] && break
                sleep 0.05
            done
            sleep 0.2
            kill -s "${how#SIG}" "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
        settings=$(settingsfile)
        table=$(tablefile)
        printf 'wait 100\nkey Down Down Down Down Enter\nwait 200\n' >next.txt
        next=0
        "$runner" next.txt 2>>errors.txt || next=$?
        nextsettings=$(settingsfile)
        nexttable=$(tablefile)
        case "$settings $table $nextsettings $nexttable" in
        *BROKEN* | *missing*) failed=1 ;;
        esac
        [ "$next" -eq 0 ] || failed=1
        [ "$nextsettings" = whole ] || failed=1
        [ "${nexttable%% *}" = whole ] || failed=1
        printf '%-11s %-13s %-9s %-20s %-9s %s\n' "$stagename" "$how" "$settings" "$table" "status $next" \
            "$nexttable"
        cd "$work"
    done
done
echo "(table: its names best first, _ a blank, xN N alike; every file whole and valid unless BROKEN)"
exit "$failed"
