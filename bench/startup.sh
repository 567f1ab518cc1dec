#!/usr/bin/env bash
# Start-up cost of the app beside another tray program, each started in a fresh home under a
# virtual X display with trayer as the tray host and a private session bus. For each program
# and run it measures:
#   icon  seconds from the start until the program's icon is embedded in the tray
#   rss   resident memory (MB) 3 s after the start
#   cpu   processor time (s, user + system) used in the first 10 s
#   csw   context switches (all threads, followed once a second) in the 30 idle seconds after that
# Runs alternate between the two programs; medians and ratios (app / peer) are printed.
# Usage: bench/startup.sh [-n runs] [-b build folder] ["peer command line"]
#   e.g. bench/startup.sh -n 4 "copyq"
# Run by hand, not by CI: one run takes about 45 s a program.
set -euo pipefail
runs=4
build=build
while getopts "n:b:" opt; do
    case $opt in
        n) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
peer=${1:-}
build=$(cd "$build" && pwd)
app="$build/Parcelo/main/tossline"
[ -x "$app" ] || { echo "build the app first: $app is missing" >&2; exit 1; }
hz=$(getconf CLK_TCK)

# Every descendant window of the tray host: an embedded icon adds at least one.
tray_windows() { xwininfo -tree -id "$1" 2>/dev/null | grep -c '^ *0x' || true; }

# Context switches (voluntary and not) of each thread of a process: "tid count" lines.
thread_switches() {
    for status in /proc/"$1"/task/*/status; do
        awk -v tid="$(basename "$(dirname "$status")")" \
            '$1 ~ /ctxt_switches:$/ { s += $2 } END { if (NR) print tid, s + 0 }' "$status" 2>/dev/null
    done
}

# measure <label> <command…>: prints "icon rss cpu csw" for one run.
measure() {
    local label=$1
    shift
    (
        source "$(dirname "$0")/../tests/support/virtual-desktop.sh"
        start_virtual_desktop 800x600 "bench-$label"
        export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
            XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" VL_TEST_PASSWD_HOME="$home" \
            QT_QPA_PLATFORM=xcb VL_TOOLS_DIR="$build/libexec" LANGUAGE=en
        eval "$(dbus-launch --sh-syntax)"
        pids+=("$DBUS_SESSION_BUS_PID")
        local tray
        # trayer's icons sit inside its "panel" window.
        tray=$(xdotool search --name '^panel$' 2>/dev/null | head -1 || true)
        [ -n "$tray" ] || { echo "no tray host window found" >&2; exit 1; }
        local before
        before=$(tray_windows "$tray")

        local start
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 &
        local pid=$!
        pids+=($pid)
        local icon=nan
        while :; do
            now=$(date +%s.%N)
            if [ "$(tray_windows "$tray")" -gt "$before" ]; then
                icon=$(echo "$now - $start" | bc -l)
                break
            fi
            if [ "$(echo "$now - $start > 10" | bc -l)" = 1 ]; then break; fi
            sleep 0.005
        done
        sleep_until() { local left; left=$(echo "$1 - ($(date +%s.%N) - $start)" | bc -l); [ "$(echo "$left > 0" | bc -l)" = 1 ] && sleep "$left"; true; }
        sleep_until 3
        local rss
        rss=$(awk '/^VmRSS:/ { print $2 / 1024 }' /proc/$pid/status)
        sleep_until 10
        local cpu
        cpu=$(awk -v hz="$hz" '{ print ($14 + $15) / hz }' /proc/$pid/stat)
        # Threads come and go (pools let idle threads end): each thread's count is followed once
        # a second, from its value at 10 s, or from 0 for a thread started later.
        local -A first=() last=()
        while read -r tid count; do first[$tid]=$count; last[$tid]=$count; done < <(thread_switches $pid)
        local t
        for t in $(seq 11 40); do
            sleep_until "$t"
            while read -r tid count; do
                [ -n "${first[$tid]+x}" ] || first[$tid]=0
                last[$tid]=$count
            done < <(thread_switches $pid)
        done
        local switches=0
        for tid in "${!last[@]}"; do switches=$((switches + last[$tid] - first[$tid])); done
        echo "$icon $rss $cpu $switches"
    )
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq "$runs"); do
    line=$(measure app "$app" --hidden)
    echo "run $run tossline: icon ${line%% *} s, rss/cpu/csw ${line#* }"
    echo "app $line" >>"$results"
    if [ -n "$peer" ]; then
        # shellcheck disable=SC2086 # the peer's command line is split into words on purpose
        line=$(measure peer $peer)
        echo "run $run peer: icon ${line%% *} s, rss/cpu/csw ${line#* }"
        echo "peer $line" >>"$results"
    fi
done

echo
printf '%-10s %10s %10s %10s %10s\n' "median" "icon (s)" "rss (MB)" "cpu (s)" "csw"
declare -A med
for who in app peer; do
    grep -q "^$who " "$results" || continue
    for col in 2 3 4 5; do
        med[$who,$col]=$(awk -v c=$col -v w=$who '$1 == w { print $c }' "$results" | median)
    done
    printf '%-10s %10.3f %10.1f %10.2f %10.0f\n' "$([ $who = app ] && echo tossline || echo peer)" \
        "${med[$who,2]}" "${med[$who,3]}" "${med[$who,4]}" "${med[$who,5]}"
done
if [ -n "$peer" ]; then
    ratio() { echo "scale=2; $1 / $2" | bc -l 2>/dev/null || echo "-"; }
    printf '%-10s %10s %10s %10s %10s\n' "ratio" "$(ratio "${med[app,2]}" "${med[peer,2]}")" \
        "$(ratio "${med[app,3]}" "${med[peer,3]}")" "$(ratio "${med[app,4]}" "${med[peer,4]}")" \
        "$(ratio "${med[app,5]}" "${med[peer,5]}")"
fi
