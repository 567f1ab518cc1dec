#!/usr/bin/env bash
# A start in the tray before the panel is up, as a desktop session may start the app: the real app
# starts hidden on a virtual X display with no tray host, Debian's trayer comes two seconds later,
# and no window of the app may have been shown by then or after. Exits 77 (skipped) when Xvfb or
# trayer is not installed or the display does not start.
# Usage: tests/app/hidden-start.sh <app program>
set -euo pipefail
app=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
for tool in Xvfb trayer xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
source "$support/virtual-desktop.sh"
start_virtual_display 900x700 || { echo "Xvfb did not start: skipped"; exit 77; }
home=$(mktemp -d "${TMPDIR:-/tmp}/vl-hidden.XXXXXX")
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; sleep 0.5; rm -rf "$home" "$display_file"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=xcb LANGUAGE=en LANG=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS

# Fails when a window of the app is shown on the display.
nothing_shown() {
    local ids
    ids=$(xdotool search --onlyvisible --class tossline 2>/dev/null || true)
    for id in $ids; do
        # The tray icon's own window is the app's too: only a window larger than an icon counts.
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -gt 64 ] || [ "$HEIGHT" -gt 64 ]; then
            echo "the app's window $id is shown (${WIDTH}x${HEIGHT})"
            return 1
        fi
    done
}

"$app" --hidden >"$home/app.log" 2>&1 &
pids+=($!)
app_pid=$!
sleep 2
trayer --edge top --align right --widthtype request --height 28 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 20); do
    kill -0 "$app_pid" 2>/dev/null || { echo "the app ended:"; cat "$home/app.log"; exit 1; }
    nothing_shown || { cat "$home/app.log"; exit 1; }
    sleep 0.25
done
echo "the app stayed in the tray for 7 s, its tray host started 2 s after it"
