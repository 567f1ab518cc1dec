#!/usr/bin/env bash
# Shows the host app's strip in a real tray: a virtual X display (Xvfb), Debian's trayer as the
# tray host and a private session bus, all in a temporary home. Leaves the screenshots
# strip-tray.png, strip-tray-sensors.png and strip-tray-modules.png in <build>/shots.
# Usage: tests/menubarui/strip-demo.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo="$build/tests/menubarui/menubarui_tst_striptray"
[ -x "$demo" ] || { echo "build the tests first: $demo is missing" >&2; exit 1; }

source "$(dirname "$0")/../support/virtual-desktop.sh"
start_virtual_desktop 800x400 vl-strip

env HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb VL_BUILD_DIR="$build" \
    dbus-run-session -- "$demo" -v2
echo "screenshots: $build/shots/strip-tray.png $build/shots/strip-tray-sensors.png $build/shots/strip-tray-modules.png"
