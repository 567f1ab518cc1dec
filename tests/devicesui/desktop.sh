#!/usr/bin/env bash
# A devices view's test on a virtual X display (Xvfb) of its own: runs the test program there and
# leaves its pictures in <build>/shots. Exits 77 (skipped) when Xvfb is not installed or does not
# start.
# Usage: tests/devicesui/desktop.sh <test program>
set -euo pipefail
program=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
source "$support/virtual-desktop.sh"
start_virtual_display 1024x900 || { echo "Xvfb did not start: skipped"; exit 77; }
QT_QPA_PLATFORM=xcb "$support/run-test.sh" "$program"
