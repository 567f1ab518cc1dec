#!/usr/bin/env bash
# Start-up cost of the app beside the floor of a Qt tray program (bench/floor: an application,
# one drawn icon and a one-item menu, nothing else) and, optionally, another tray program. Each
# is started in a fresh home under a virtual X display with trayer as the tray host and a
# private session bus. For each program and run it measures:
#   icon  seconds from the start until the program's icon is embedded in the tray
#   rss   resident memory (MB) 3 s after the start
#   cpu   processor time (s, user + system, ended threads included) used in the first 10 s
#   csw   context switches in the 30 idle seconds after that, of the threads alive for the whole
#         of those 30 s (a thread that starts or ends inside them is left out, and counted in
#         the run's line as a thread made or ended)
# Runs alternate between the programs, each run starting with the next one in turn; the medians
# are printed with the ratios app / floor and app / peer.
# Usage: bench/startup.sh [-n runs] [-b build folder] [-s] ["peer command line"]
#   -s  start without a session bus (no DBUS_SESSION_BUS_ADDRESS)
#   e.g. taskset -c 2,3 bench/startup.sh -n 5 copyq
# Run by hand, not by CI: one run takes about 45 s a program.
set -euo pipefail
runs=4
build=build
bus=1
while getopts "n:b:s" opt; do
    case $opt in
        n) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        s) bus=0 ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
peer=${1:-}
build=$(cd "$build" && pwd)
app="$build/Parcelo/main/tossline"
floor="$build/bench/tray-floor"
for program in "$app" "$floor"; do
    [ -x "$program" ] || { echo "build the project first: $program is missing" >&2; exit 1; }
done
hz=$(getconf CLK_TCK)

# Every descendant window of the tray host: an embedded icon adds at least one.
tray_windows() { xwininfo -tree -id "$1" 2>/dev/null | grep -c '^ *0x' || true; }

# Context switches (voluntary and not) of each thread of a process: "tid:start count" lines, a
# thread named by its id and its start time, so that a reused id is another thread.
thread_switches() {
    local task tid start
    for task in /proc/"$1"/task/*; do
        tid=${task##*/}
        # The start time is field 22 of stat; the name before it may hold spaces.
        start=$(sed 's/^.*) //' "$task/stat" 2>/dev/null | awk '{ print $20 }') || continue
        [ -n "$start" ] || continue
        awk -v key="$tid:$start" '$1 ~ /ctxt_switches:$/ { s += $2 } END { if (NR) print key, s + 0 }' \
            "$task/status" 2>/dev/null || true
    done
}

# measure <label> <command…>: prints "icon rss cpu csw made ended" for one run.
measure() {
    local label=$1
    shift
    (
        source "$(dirname "$0")/../tests/support/virtual-desktop.sh"
        start_virtual_desktop 800x600 "bench-$label"
        export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
            XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" VL_TEST_PASSWD_HOME="$home" \
            QT_QPA_PLATFORM=xcb VL_TOOLS_DIR="$build/libexec" LANGUAGE=en
        if [ "$bus" = 1 ]; then
            eval "$(dbus-launch --sh-syntax)"
            pids+=("$DBUS_SESSION_BUS_PID")
        else
            unset DBUS_SESSION_BUS_ADDRESS
        fi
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
        cpu=$(awk -v hz="$hz" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' /proc/$pid/stat)
        # The threads at 10 s and at 40 s: only those in both count. The process is looked at
        # only twice, so that the harness does not wake it.
        local -A first=() last=()
        local key count
        while read -r key count; do first[$key]=$count; done < <(thread_switches $pid)
        sleep_until 40
        while read -r key count; do last[$key]=$count; done < <(thread_switches $pid)
        local switches=0 made=0 ended=0
        for key in "${!last[@]}"; do
            if [ -n "${first[$key]+x}" ]; then
                switches=$((switches + last[$key] - first[$key]))
            else
                made=$((made + 1))
            fi
        done
        for key in "${!first[@]}"; do [ -n "${last[$key]+x}" ] || ended=$((ended + 1)); done
        echo "$icon $rss $cpu $switches $made $ended"
    )
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

who=(app floor)
[ -n "$peer" ] && who+=(peer)
command_of() {
    case $1 in
        app) echo "$app --hidden" ;;
        floor) echo "$floor" ;;
        peer) echo "$peer" ;;
    esac
}

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq "$runs"); do
    for i in "${!who[@]}"; do
        # Each run starts with the next program, so that none always comes first.
        one=${who[$(((i + run - 1) % ${#who[@]}))]}
        # shellcheck disable=SC2046 # the command line is split into words on purpose
        line=$(measure "$one" $(command_of "$one"))
        read -r icon rss cpu csw made ended <<<"$line"
        printf 'run %d %-6s icon %s s, rss %s MB, cpu %s s, csw %s (threads made %s, ended %s)\n' \
            "$run" "$one" "$icon" "$rss" "$cpu" "$csw" "$made" "$ended"
        echo "$one $line" >>"$results"
    done
done

echo
printf '%-10s %10s %10s %10s %10s\n' "median" "icon (s)" "rss (MB)" "cpu (s)" "csw"
declare -A med
for one in "${who[@]}"; do
    for col in 2 3 4 5; do
        med[$one,$col]=$(awk -v c=$col -v w="$one" '$1 == w { print $c }' "$results" | median)
    done
    name=$one
    [ "$one" = app ] && name=tossline
    printf '%-10s %10.3f %10.1f %10.2f %10.0f\n' "$name" \
        "${med[$one,2]}" "${med[$one,3]}" "${med[$one,4]}" "${med[$one,5]}"
done
ratio() { [ "$(echo "$2 == 0" | bc -l 2>/dev/null)" = 1 ] && echo "-" || echo "scale=2; $1 / $2" | bc -l 2>/dev/null || echo "-"; }
for other in floor peer; do
    [ -n "${med[$other,2]+x}" ] || continue
    printf '%-10s %10s %10s %10s %10s\n' "app/$other" "$(ratio "${med[app,2]}" "${med[$other,2]}")" \
        "$(ratio "${med[app,3]}" "${med[$other,3]}")" "$(ratio "${med[app,4]}" "${med[$other,4]}")" \
        "$(ratio "${med[app,5]}" "${med[$other,5]}")"
done
