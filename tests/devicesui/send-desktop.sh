#!/usr/bin/env bash
# The send panel on a virtual X display (Xvfb) of its own: runs the test program there and leaves
# its picture in <build>/shots. Exits 77 (skipped) when Xvfb is not installed or does not start.
# Usage: tests/devicesui/send-desktop.sh <test program>
set -euo pipefail
program=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vl-send-desktop.XXXXXX")
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start: skipped"; exit 77; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start: skipped"; exit 77; }
export DISPLAY=":$(head -n1 "$work/display")"
QT_QPA_PLATFORM=xcb "$support/run-test.sh" "$program"
