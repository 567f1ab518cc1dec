#!/usr/bin/env bash
# Shows the status item in a real tray: a virtual X display (Xvfb), Debian's trayer as the tray
# host and a private session bus, all in a temporary home. Leaves the screenshots
# tray-demo-visible.png and tray-demo-hidden.png in <build>/shots.
# Usage: tests/menubarui/tray-demo.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo="$build/tests/menubarui/menubarui_tst_traydemo"
[ -x "$demo" ] || { echo "build the tests first: $demo is missing" >&2; exit 1; }

home=$(mktemp -d "${TMPDIR:-/tmp}/vl-tray.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent false --tint 0xeeeeee >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$home/run" && chmod 700 "$home/run"
env HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" \
    QT_QPA_PLATFORM=xcb VL_BUILD_DIR="$build" \
    dbus-run-session -- "$demo" -v2
echo "record folder was: $home/Library/Application Support/Velmora/hub/icons"
echo "screenshots: $build/shots/tray-demo-visible.png $build/shots/tray-demo-hidden.png"
