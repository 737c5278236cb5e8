#!/usr/bin/env bash
# Fault runs: the game interrupted at each stage (main menu, play, "GAME OVER" banner, name entry,
# the table after it, the kill game's shop, play while recording a replay), in three ways each, and
# what the next start finds, and what the recording replays as.
#  - In the headless runner, on the seed that ends a game of seven drops (the shop: the computer
#    playing both sides of a kill game): "stopped", the script ends there and the host stops the
#    game at its next call; SIGTERM and SIGKILL while it stays there. Where the runner's state says
#    the game was is shown as "seen".
#  - In the window program under an X server (xvfb-run when there is no display), keys sent with
#    xdotool, on settings that end a game without keys within seconds: the window closed as a window
#    manager closes it, SIGTERM, SIGKILL (no shop: its moment cannot be told from outside).
#  - A whole one-player game in the runner, killed by strace just before each call that opens,
#    truncates, writes, seeks in, renames or closes one of the game's files.
# Then a next start (the runner) views the table. Both files must be whole and valid after the
# interruption and after the next start: TUMBLIX.SET the 34 bytes it had; TUMBLIX.HI absent
# (nothing had made it yet) or 90 bytes, best first, each name ended within its 4 bytes. A
# recording must replay whole, or (killed) up to its last whole record.
# Prints a table of stage x interruption; exits 1 if any file is not so.
# Usage: tools/faults.sh [BUILD]   (BUILD defaults to build; needs tumblix, tumblix-headless and
# bench/closewindow, which `cmake --build build --target closewindow` makes; xdotool and strace)
set -euo pipefail
build=$(realpath "${1:-build}")
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build"
fi
runner=$build/tumblix-headless
window=$build/tumblix
closer=$build/bench/closewindow
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The settings file: the defaults, with the one-player game's first level and speed as given (in hex).
settingsbytes() {
    printf "\\x$1\\x01\\x01\\x00\\x$2\\x00\\x00\\x00\\x4B\\x00\\x4D\\x00\\x48\\x00\\x50\\x0D\\x00\\x00\\x00\\x00\\x00\\x04\\x01\\x01\\x41\\x00\\x44\\x00\\x53\\x00\\x58\\x00\\x09\\x00"
}
hex() { od -An -v -tx1 | tr -d ' \n'; }
defaults=$(settingsbytes 00 04 | hex)

# A fresh folder for a run, made the current one.
freshfolder() {
    rm -rf "$work/run"
    mkdir -p "$work/run"
    cd "$work/run"
}

# A line of the table of stages, and of the table of system calls.
stagerow() { printf '%-7s %-11s %-12s %-9s %-6s %-9s %-20s %-6s %-20s %s\n' "$@"; }
callrow() { printf '%-40s %-6s %-9s %-20s %-6s %s\n' "$@"; }

# The script that takes the game to a stage and leaves it there, with the state it finds there.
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
    # The computer plays both sides of a kill game; on this seed the first shop opens at 15 s.
    shop) printf 'wait 100\nkey Down Down Enter\nwait 15500\n' ;;
    recording) printf '%s\nwait 1000\n' "$play" ;;
    esac
    echo "state seen.json"
}

# The runner's arguments for a stage.
arguments() {
    case $1 in
    shop) echo "--time 6 --cpu 1,2 --skill 5" ;;
    recording) echo "--time 6 --record rec.rpl" ;;
    *) echo "--time 6" ;;
    esac
}

# Where the runner's state says the game was: the menu, or the game and the player's step in it.
seen() {
    [ -s seen.json ] || { echo "-"; return; }
    if grep -q '"play":null' seen.json; then
        echo menu
        return
    fi
    local mode dead
    mode=$(grep -o '"play":{"mode":[0-9]' seen.json | grep -o '[0-9]$')
    dead=$(grep -o '"dead":\[[0-9]*' seen.json | grep -o '[0-9]*$')
    local game
    game=$(echo "1P race kill" | cut -d' ' -f$((mode + 1)))
    if grep -q '"shop":{' seen.json; then
        echo "$game shop"
        return
    fi
    case $dead in
    0) echo "$game play" ;;
    3) echo "$game banner" ;;
    5) echo "$game name" ;;
    7) echo "$game table" ;;
    *) echo "$game step $dead" ;;
    esac
}

# What a file is like: settings and table, one word each.
settingsfile() {
    if [ ! -e TUMBLIX.SET ]; then
        echo "missing"
    elif [ "$(od -An -v -tx1 TUMBLIX.SET | tr -d ' \n')" = "$expected" ]; then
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

# Fast settings for the window: the tenth level at the fast speed, so a game without keys is over
# within about ten seconds.
fast=$(settingsbytes 09 03 | hex)

# The window program taken to a stage with keys, given time for each.
windowstage() {
    local window=$1
    press() { xdotool key --window "$window" --delay 80 "$@"; }
    case $2 in
    menu) sleep 0.5 ;;
    play) press Return && sleep 2 ;;
    banner) press Return && sleep 16 ;;
    "name entry") press Return && sleep 16 && press q && sleep 1.5 ;;
    table) press Return && sleep 16 && press q && sleep 1.5 && press Return Return Return && sleep 1 ;;
    recording) press Return && sleep 3 ;;
    esac
}

# What a recording left in the current folder replays as: whole, up to its last whole record, or not.
recordingfile() {
    [ -e rec.rpl ] || { echo "-"; return; }
    local status=0 said
    said=$("$runner" --replay rec.rpl 2>&1 >/dev/null) || status=$?
    if [ "$status" -ne 0 ]; then
        echo "REFUSED: $said" | cut -c1-60
    elif [ -z "$said" ]; then
        echo "replays whole"
    else
        echo "replays to $(echo "$said" | grep -o 'stops at [0-9.]* s' | cut -d' ' -f3) s, cut short"
    fi
}

# report PROGRAM STAGE HOW STATUS: checks the files in the current folder, starts the game again
# and checks them once more.
report() {
    local settings table next=0 nextsettings nexttable where
    where=${5:-$(seen)}
    recording=$(recordingfile)
    settings=$(settingsfile)
    table=$(tablefile)
    printf 'wait 100\nkey Down Down Down Down Enter\nwait 200\n' >next.txt
    "$runner" next.txt 2>>errors.txt || next=$?
    nextsettings=$(settingsfile)
    nexttable=$(tablefile)
    case "$settings $table $nextsettings $nexttable" in
    *BROKEN*) failed=1 ;;
    esac
    case $recording in
    REFUSED*) failed=1 ;;
    esac
    [ "$next" -eq 0 ] || failed=1
    [ "$nextsettings" = whole ] || failed=1
    [ "${nexttable%% *}" = whole ] || failed=1
    if [ -n "${5:-}" ]; then
        callrow "$where" "$4" "$settings" "$table" "$next" "$nexttable"
    else
        stagerow "$1" "$2" "$where" "$3" "$4" "$settings" "$table" "$next" "$nexttable" "$recording"
    fi
}

stagerow program stage seen interrupt status settings table "next" "table after next" recording
stages=(menu play banner "name entry" table shop recording)
expected=$defaults
for stagename in "${stages[@]}"; do
    for how in stopped SIGTERM SIGKILL; do
        freshfolder
        stage "$stagename" >script.txt
        status=0
        # shellcheck disable=SC2046
        if [ "$how" = stopped ]; then
            "$runner" $(arguments "$stagename") script.txt 2>>errors.txt || status=$?
        else
            # Stays at the stage, game time standing still, writing pictures until it is killed; a
            # recording goes on a second first, so that it has written some of itself.
            if [ "$stagename" = recording ]; then
                for i in $(seq 100000); do printf 'dump here.raw\nwait 10\n'; done >>script.txt
            else
                for i in $(seq 100000); do echo 'dump here.raw'; done >>script.txt
            fi
            "$runner" $(arguments "$stagename") script.txt 2>>errors.txt &
            pid=$!
            for i in $(seq 200); do
                [ -e here.raw ] && break
                sleep 0.05
            done
            sleep 0.2
            [ "$stagename" = recording ] && sleep 1.5
            kill -s "${how#SIG}" "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || status=$?
        fi
        report runner "$stagename" "$how" "$status"
        cd "$work"
    done
done

expected=$fast
for stagename in menu play banner "name entry" table recording; do
    for how in closed SIGTERM SIGKILL; do
        freshfolder
        settingsbytes 09 03 >TUMBLIX.SET
        if [ "$stagename" = recording ]; then
            "$window" --here --record rec.rpl 2>>errors.txt &
        else
            "$window" --here 2>>errors.txt &
        fi
        pid=$!
        status=0
        id=$(timeout 10 xdotool search --sync --pid "$pid" --name '^TUMBLIX$' | head -n 1) || true
        if [ -z "$id" ]; then
            kill -KILL "$pid" 2>/dev/null || true
            status=none
        else
            windowstage "$id" "$stagename"
            case $how in
            closed) "$closer" "$id" ;;
            *) kill -s "${how#SIG}" "$pid" ;;
            esac
        fi
        wait "$pid" 2>/dev/null || status=$?
        report window "$stagename" "$how" "$status"
        cd "$work"
    done
done
# A whole one-player game, from the first start to the table, killed at each system call that
# opens, writes, truncates, seeks, renames or closes a game file on the way, before the call is made.
echo
callrow "runner killed (SIGKILL) at" status settings table next "table after the next start"
game=$(stage table | grep -v '^state')
calls=(openat ftruncate write lseek rename close)
rm -rf "$work/trace" && mkdir -p "$work/trace" && cd "$work/trace"
echo "$game" >script.txt
strace -f -qq -o trace.txt -e trace="$(
    IFS=,
    echo "${calls[*]}"
)" "$runner" --time 6 script.txt 2>/dev/null
for call in "${calls[@]}"; do
    # The calls of this kind in order; only those on the game's files are shown.
    mapfile -t made < <(grep -E "^[0-9]+ +$call\(" "$work/trace/trace.txt")
    for n in $(seq ${#made[@]}); do
        line=${made[$((n - 1))]}
        freshfolder
        echo "$game" >script.txt
        status=0
        # In a shell of its own, which does not report the kill as this one would.
        bash -c 'strace -f -qq -o /dev/null -e trace="$1" -e inject="$1":signal=KILL:when="$2" "$3" --time 6 script.txt
            exit $?' calls "$call" "$n" "$runner" 2>>errors.txt || status=$?
        what=$(echo "$line" | sed -E 's/^[0-9]+ +//; s/, O_[A-Z_|]+//; s/ +=.*//; s/"([^"]{12})[^"]*"\.\.\./"\1..."/' | cut -c1-40)
        expected=$defaults
        if grep -q TUMBLIX <<<"$line" || [ "$call" = write ] || [ "$call" = ftruncate ] || [ "$call" = lseek ]; then
            report runner "call $n" SIGKILL "$status" "$what"
        else
            report runner "call $n" SIGKILL "$status" "$what" >/dev/null
        fi
        cd "$work"
    done
done

echo "(table: its names best first, _ a blank, xN N alike; every file whole and valid unless BROKEN)"
exit "$failed"
