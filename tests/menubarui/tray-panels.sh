#!/usr/bin/env bash
# The status item's glyph on a light and on a dark tray panel: a virtual X display (Xvfb) without a
# tray, on which the test program starts Debian's trayer with each tint itself. Leaves
# tray-panel-light.png and tray-panel-dark.png in <build>/shots. Exits 77 (skipped) when Xvfb or
# trayer is not installed.
# Usage: tests/menubarui/tray-panels.sh <test program>
set -euo pipefail
program=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
for tool in Xvfb trayer; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vl-tray-panels.XXXXXX")
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 480x120x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start: skipped"; exit 77; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start: skipped"; exit 77; }
export DISPLAY=":$(head -n1 "$work/display")"
QT_QPA_PLATFORM=xcb VL_TEST_DBUS=1 "$support/run-test.sh" "$program"
