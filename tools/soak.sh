#!/usr/bin/env bash
# Soak of the whole game in the headless runner, one line of report per scenario:
#  - a one-player game across the wrap of the microsecond clock (71 minutes 35 seconds after start)
#    and one across midnight (--time 30 seconds before it): every fall of the piece, which is what
#    the game times, must come 1.00 to 1.03 seconds after the one before, across the crossing as
#    anywhere else; the game goes on afterwards and the run ends cleanly. At midnight the BIOS tick
#    count starts again from 0 and the clock holds at its last reading of the day until the count
#    has moved on, so the one fall that spans it may come up to a tick (55 ms) later;
#  - HOURS (default 12) of game time with random keys of one-player games and of two-player races,
#    and of two-player kill games with the shop between levels, the computer playing both sides:
#    the run ends cleanly, the game is seen to move at every state taken (each 10 minutes of game
#    time), most of them in a game, the shop is seen open in the kill games, and the peak memory is
#    no more than that of a run of one hour, so it does not grow with the length of the run.
# Wall time and peak memory (from /usr/bin/time) are given for each.
# Usage: tools/soak.sh [HOURS] [RUNNER]   (RUNNER defaults to build/tumblix-headless)
set -euo pipefail
hours=${1:-12}
runner=$(realpath "${2:-build/tumblix-headless}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Player 1 on letter keys and Space, which move no menu highlight: only the menu keys the scripts
# send on purpose choose a game. Player 2 keeps A D S X Tab. Both two-player options on.
settings() {
    printf '\x00\x01\x01\x00\x04\x00\x00J\x00L\x00I\x00K\x00 \x00'
    printf '\x00\x00\x00\x00\x04\x01\x01A\x00D\x00S\x00X\x00\x09\x00'
}

# run NAME SCRIPT [ARGUMENTS...]: runs the script in a fresh folder; sets status, wall, peak (KB).
# The folder is named after the scenario, in letters and digits only.
run() {
    folder=$work/${1//[^A-Za-z0-9]/-}
    local script=$2
    shift 2
    rm -rf "$folder"
    mkdir -p "$folder"
    settings >"$folder/TUMBLIX.SET"
    status=0
    (cd "$folder" && /usr/bin/time -f '%e %M' -o time.txt "$runner" "$@" "$script") || status=$?
    read -r wall peak <"$folder/time.txt"
}

report() {
    printf '%-32s %7s %8s %8s  %s\n' "$@"
}

megabytes() {
    echo "scale=1; $1 / 1024" | bc
}

# A script of SECONDS of game time with MENU sent every two seconds to start a game whenever the
# program is back at the main menu (its keys are in neither player's table, so in a game they do
# nothing), a state every ten minutes (state-N.json) and every ten seconds (often-N.json). KEYS:
# "one" random keys of player 1, "two" of either player, "none" for none (the computer plays).
soakscript() {
    awk -v seconds="$1" -v menu="$2" -v keys="$3" 'BEGIN {
        srand(13)
        n = split("J L I K Space", one, " ")
        split("A D S X Tab", other, " ")
        print "key " menu
        nextmenu = 2000
        for (t = 0; t < seconds * 1000;) {
            wait = keys == "none" ? 100 : 20 + int(rand() * 180)
            print "wait " wait
            t += wait
            if (t >= nextmenu) {
                print "key " menu
                nextmenu += 2000
            }
            if (t % 600000 < wait) print "state state-" int(t / 600000) ".json"
            if (t % 10000 < wait) print "state often-" int(t / 10000) ".json"
            if (keys == "two" && rand() < 0.5) print "key " other[1 + int(rand() * n)]
            else if (keys != "none") print "key " one[1 + int(rand() * n)]
        }
        print "wait 5000"
        print "state state-end.json"
    }'
}

report scenario "game h" "wall s" "peak MB" result

# crossing NAME CALENDAR START CROSS LATE: a game started START seconds after the program, with no
# keys, its picture taken every 10 ms from 5 s before to 10 s after CROSS seconds; one fall may be
# LATE ms late.
crossing() {
    local name=$1 calendar=$2 start=$3 cross=$4 late=$5
    {
        echo "wait $((start * 1000))"
        echo "key Enter"
        echo "wait $(((cross - 5 - start) * 1000))"
        for i in $(seq -w 0 1499); do
            echo "dump d-$i.raw"
            echo "wait 10"
        done
        soakscript 600 "Up Up Up Up Up Up Enter" one
    } >"$work/script.txt"
    run "$name" "$work/script.txt" --time "$calendar"
    local previous="" last=-1 changes=0 bad="" held=""
    local i=0
    for file in "$folder"/d-*.raw; do
        local sum
        sum=$(md5sum <"$file")
        if [ -n "$previous" ] && [ "$sum" != "$previous" ]; then
            if [ "$last" -ge 0 ]; then
                local gap=$(((i - last) * 10))
                changes=$((changes + 1))
                if [ "$gap" -gt 1030 ] && [ "$gap" -le $((1030 + late)) ] && [ -z "$held" ]; then
                    held=" (one $gap ms, held by the clock)"
                elif [ "$gap" -lt 1000 ] || [ "$gap" -gt 1030 ]; then
                    bad="$bad ${gap}ms@$((cross - 5))s+$((last * 10))ms"
                fi
            fi
            last=$i
        fi
        previous=$sum
        i=$((i + 1))
    done
    local result="$changes falls, every 1.00-1.03 s$held"
    if [ "$status" -ne 0 ] || [ -n "$bad" ] || [ "$changes" -lt 10 ] || [ ! -s "$folder/state-end.json" ]; then
        result="FAILED: status $status, $changes falls, off time:${bad:- none}"
        failed=1
    fi
    report "$name" "$(echo "scale=2; ($cross + 610) / 3600" | bc)" "$wall" "$(megabytes "$peak")" "$result"
}

crossing "1P across the clock's wrap" 0 4280 4295 0
crossing "1P across midnight" 86370 15 30 55

# long NAME HOURS MENU KEYS [ARGUMENTS...]: HOURS of game time, the runner given ARGUMENTS.
long() {
    local name=$1 length=$2 menu=$3 keys=$4
    shift 4
    soakscript "$(echo "$length * 3600 / 1" | bc)" "$menu" "$keys" >"$work/script.txt"
    run "$name" "$work/script.txt" "$@"
    local still=0 states=0 playing=0 previous=""
    for file in $(ls "$folder"/state-*.json | sort -V); do
        states=$((states + 1))
        if grep -q '"play":{"mode":' "$file"; then
            playing=$((playing + 1))
        fi
        if [ -n "$previous" ] && cmp -s "$file" "$previous"; then
            still=$((still + 1))
        fi
        previous=$file
    done
    local often shopping
    often=$(find "$folder" -name 'often-*.json' | wc -l)
    shopping=$( (grep -l '"shop":{' "$folder"/often-*.json || true) | wc -l)
    local result="$states states, each moved on, $playing in a game; shop in $shopping of $often"
    if [ "$status" -ne 0 ] || [ "$still" -ne 0 ] || [ $((2 * playing)) -lt "$states" ] ||
        [ ! -s "$folder/state-end.json" ]; then
        result="FAILED: status $status, $still of $states states unchanged, $playing in a game"
        failed=1
    fi
    if [ "$keys" = none ] && [ "$shopping" -eq 0 ]; then
        result="FAILED: the shop never opened"
        failed=1
    fi
    report "$name" "$length" "$wall" "$(megabytes "$peak")" "$result"
    longpeak=$peak
}

# The same for one hour and for HOURS: the long run may not need more memory.
longandhour() {
    long "$1, 1 h" 1 "${@:2}"
    local hourpeak=$longpeak
    long "$1" "$hours" "${@:2}"
    if [ "$longpeak" -gt $((hourpeak + 1024)) ]; then
        echo "FAILED: $1: the long run's peak memory (${longpeak} KB) grew past the hour's (${hourpeak} KB)"
        failed=1
    fi
}

longandhour "1P random keys" "Up Up Up Up Up Up Enter" one
longandhour "2P race random keys" "Up Up Up Up Up Up Down Enter" two
# Random keys clear no rows, so no level ends and the shop never opens: the computer plays both.
longandhour "2P kill, shop, computer both" "Up Up Up Up Up Up Down Down Enter" none --cpu 1,2 --skill 3

exit "$failed"
