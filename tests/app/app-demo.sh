#!/usr/bin/env bash
# Runs the real app on a virtual X display (Xvfb) with Debian's trayer as the tray host and a
# private session bus, in a temporary home: starts it hidden, opens the tray menu, starts a
# second copy (which must exit 0 and bring the first forward), and saves screenshots in
# <build>/shots: app-demo-tray.png, app-demo-menu.png, app-demo-window.png.
# Usage: tests/app/app-demo.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
app="$build/Parcelo/main/tossline"
[ -x "$app" ] || { echo "build the app first: $app is missing" >&2; exit 1; }
mkdir -p "$build/shots"

source "$(dirname "$0")/../support/virtual-desktop.sh"
start_virtual_desktop 900x760 tossline-demo

export HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" \
    QT_QPA_PLATFORM=xcb VL_TOOLS_DIR="$build/libexec" LANGUAGE="${DEMO_LANGUAGE:-en}"
shot() { xwd -root -silent | convert xwd:- "$build/shots/$1"; echo "saved $build/shots/$1"; }

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

"$app" --hidden &
first=$!
pids+=($first)
sleep 4
kill -0 "$first" || { echo "the app did not keep running" >&2; exit 1; }
if xdotool search --name '^Tossline$' >/dev/null 2>&1 && xdotool search --onlyvisible --name '^Tossline$' >/dev/null 2>&1; then
    echo "a window is shown although the app was started hidden" >&2; exit 1
fi
shot app-demo-tray.png

# The tray icon sits at the right end of the tray; a click opens the status menu.
xdotool mousemove 885 14 click 1
sleep 1.5
shot app-demo-menu.png
xdotool key Escape
sleep 0.5

# A second copy brings the first forward and ends with status 0.
set +e
timeout 20 "$app"
status=$?
set -e
[ "$status" -eq 0 ] || { echo "the second copy ended with status $status" >&2; exit 1; }
sleep 2
xdotool search --onlyvisible --name '^Tossline$' >/dev/null || { echo "the first copy did not come forward" >&2; exit 1; }
shot app-demo-window.png
grep -q "^$first\$" "$home/Library/Application Support/airdrop/app.lock" || { echo "app.lock does not hold the first copy's pid" >&2; exit 1; }
echo "demo passed"
