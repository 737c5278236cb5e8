#!/usr/bin/env bash
# What a networked game costs its host, in one run: two headless hosts play the same two-player
# Kill games side by side on the real clock (bench/hour-script.sh kill, both players' keys typed on
# the host), one alone and one with a guest and 8 watchers on loopback; the guest types its own
# Left and Right four times a second, which reach the host as player 2's commands. Over MEASURE
# seconds (60) after the peers have caught up, it reads each host's processor time (/proc) and the
# bytes each of the second host's connections sent and took (ss). Done REPS times (3); prints each
# run and the medians: the processor use of each host in % of one core and the difference, and the
# bytes a second the host sends each peer (what TCP carries, WebSocket framing included; the IP
# and TCP headers are not counted) and takes from the guest.
#   bash bench/net-load.sh [build/tumblix-headless] [MEASURE] [REPS]
set -euo pipefail
runner=$(realpath "${1:-build/tumblix-headless}")
measure=${2:-60}
reps=${3:-3}
watchers=8
settle=5
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The host's script: Kill games for the whole measurement and a little more.
bash "$(dirname "$0")/hour-script.sh" kill >"$work/hour.txt"
awk -v limit=$(((settle + measure + 5) * 1000)) '{ print } /^wait / { t += $2; if (t > limit) exit }' "$work/hour.txt" \
    >"$work/host.txt"
# The guest's: Left and Right, from its own keys, for as long.
awk -v n=$(((settle + measure + 5) * 4)) 'BEGIN { print "wait 500"; for (i = 0; i < n; ++i) { print (i % 2 ? "key Right" : "key Left"); print "wait 250" } }' \
    >"$work/guest.txt"
code=tabo-vike-rasi-dome

# Processor time of every thread of the process so far, in nanoseconds (the scheduler's count,
# finer than the clock ticks of /proc/PID/stat, which are a hundredth of a second).
cputime() { cat /proc/"$1"/task/*/schedstat | awk '{ t += $1 } END { printf "%d\n", t }'; }

# "sent taken" bytes of each connection to the port, one line each, the guest's first.
connections() {
    ss -tinH state established "( sport = :$1 )" | awk '
        / bytes_sent:/ { sent = 0; taken = 0
            for (i = 1; i <= NF; ++i) {
                if ($i ~ /^bytes_sent:/) { sub("bytes_sent:", "", $i); sent = $i }
                if ($i ~ /^bytes_received:/) { sub("bytes_received:", "", $i); taken = $i }
            }
            print sent, taken }' | sort -k2,2nr
}

# Starts a host in the folder: its pid in $started, its port in $port.
starthost() {
    local folder=$1
    port=
    mkdir -p "$folder"
    cp "$work/host.txt" "$folder/script.txt"
    : >"$folder/out"
    (cd "$folder" && exec "$runner" --host 0 --bind 127.0.0.1 --code "$code" script.txt) >"$folder/out" 2>"$folder/errors" &
    pids+=($!)
    for ((i = 0; i < 100; ++i)); do
        port=$(sed -n 's/.*hosting on port \([0-9]*\).*/\1/p' "$folder/out")
        [[ -z $port ]] || break
        sleep 0.1
    done
    [[ -n $port ]] || { echo "a host did not start:" >&2; cat "$folder/errors" >&2; exit 1; }
    started=${pids[-1]}
}

results=()
for ((rep = 1; rep <= reps; ++rep)); do
    starthost "$work/$rep/alone"
    alone=$started
    starthost "$work/$rep/hosting"
    hosting=$started
    mkdir -p "$work/$rep/guest"
    cp "$work/guest.txt" "$work/$rep/guest/script.txt"
    (cd "$work/$rep/guest" && exec "$runner" --join "127.0.0.1:$port" "$code" script.txt) 2>"$work/$rep/guest/errors" &
    pids+=($!)
    for ((w = 1; w <= watchers; ++w)); do
        mkdir -p "$work/$rep/watcher$w"
        (cd "$work/$rep/watcher$w" && exec "$runner" --watch "127.0.0.1:$port" "$code") 2>"$work/$rep/watcher$w/errors" &
        pids+=($!)
    done
    sleep "$settle"
    [[ $(connections "$port" | wc -l) -eq $((watchers + 1)) ]] ||
        { echo "not every peer is connected:" >&2; cat "$work/$rep/hosting/errors" >&2; exit 1; }
    a0=$(cputime "$alone")
    h0=$(cputime "$hosting")
    connections "$port" >"$work/$rep/before"
    t0=$(date +%s%N)
    sleep "$measure"
    a1=$(cputime "$alone")
    h1=$(cputime "$hosting")
    connections "$port" >"$work/$rep/after"
    t1=$(date +%s%N)
    [[ $(wc -l <"$work/$rep/after") -eq $((watchers + 1)) ]] ||
        { echo "a peer went during the measurement:" >&2; cat "$work/$rep/hosting/errors" >&2; exit 1; }
    # Connections stay in the same order (the guest, taking the most, first; then by what they took).
    line=$(paste "$work/$rep/before" "$work/$rep/after" | awk -v a=$((a1 - a0)) -v h=$((h1 - h0)) \
        -v seconds="$(echo "($t1 - $t0) / 1000000000" | bc -l)" '
        { sent += $3 - $1; if (NR == 1) taken = $4 - $2 }
        END {
            alone = 100 * a / 1e9 / seconds; hosting = 100 * h / 1e9 / seconds
            printf "%.3f %.3f %.3f %.1f %.1f", alone, hosting, hosting - alone, sent / NR / seconds, taken / seconds }')
    read -r alonecpu hostcpu extra perpeer fromguest <<<"$line"
    echo "run $rep: host alone $alonecpu % of a core, with a guest and $watchers watchers $hostcpu % (+$extra); sent $perpeer B/s to each peer, took $fromguest B/s from the guest"
    results+=("$line")
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    pids=()
done
printf '%s\n' "${results[@]}" | awk '
    { for (i = 1; i <= 5; ++i) v[i, NR] = $i }
    END {
        for (i = 1; i <= 5; ++i) {
            n = 0; for (r = 1; r <= NR; ++r) s[++n] = v[i, r]
            for (x = 1; x <= n; ++x) for (y = x + 1; y <= n; ++y) if (s[y] < s[x]) { t = s[x]; s[x] = s[y]; s[y] = t }
            m[i] = s[int((n + 1) / 2)]
        }
        printf "medians of %d runs: host alone %.3f %% of a core, with a guest and 8 watchers %.3f %%, difference %+.3f %% (the difference of each run, not of the medians: ", NR, m[1], m[2], m[3]
        printf "%.3f); %.1f B/s sent to each peer, %.1f B/s taken from the guest\n", m[3], m[4], m[5] }'
