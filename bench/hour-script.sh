#!/usr/bin/env bash
# Prints a headless script of one hour of game time: `one` (the default), one-player games played
# with turns, moves and drops (and, between games, the banner, the name entry and the menu); `kill`,
# "2 Player Game - Kill" with both players' keys, a new game every minute (Escape ends the one
# before, if it has not ended by itself), the shop between levels; `race`, the same for
# "2 Player Game - Race".
# Usage: bash bench/hour-script.sh [one|kill|race] > hour.txt
set -euo pipefail
case ${1:-one} in
kill | race)
    # No key that moves the menu's highlight down but those that choose the game, and no Enter
    # but that one: whatever the game's state when the minute is up, the menu never goes astray.
    [ "$1" = kill ] && choose="Down Down" || choose="Down"
    awk -v choose="$choose" 'BEGIN {
        split("Left Up Left a d a d s Tab Tab", keys, " ")
        srand(1)
        print "wait 100"
        for (t = 0; t < 3600 * 8; ++t) {
            if (t % 480 == 0) {
                print "key Escape"
                print "wait 300"
                print "key Up Up Up Up Up " choose " Enter"
            } else {
                print "key " keys[int(rand() * 10) + 1]
            }
            print "wait 125"
        }
        print "state end.json"
    }'
    ;;
one)
    # Only keys that keep the main menu's highlight on "1 Player Game", so Enter always starts a game.
    awk 'BEGIN {
        print "wait 100"
        for (t = 0; t < 3600 * 4; ++t) {
            k = t % 8
            if (k == 7) print "key Enter"; else if (k % 2) print "key Left"; else print "key Up"
            print "wait 250"
        }
        print "state end.json"
    }'
    ;;
*)
    echo "usage: bash bench/hour-script.sh [one|kill|race]" >&2
    exit 2
    ;;
esac
