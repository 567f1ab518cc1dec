#!/usr/bin/env bash
# Shows the status item in a real tray: a virtual X display (Xvfb), Debian's trayer as the tray
# host and a private session bus, all in a temporary home: shows and hides the icon, grabs its
# hot key, and opens and closes the drop-down panel with real clicks on the icon. Leaves the
# screenshots tray-demo-visible.png, tray-demo-hidden.png and tray-demo-panel.png in <build>/shots.
# Usage: tests/menubarui/tray-demo.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo="$build/tests/menubarui/menubarui_tst_traydemo"
[ -x "$demo" ] || { echo "build the tests first: $demo is missing" >&2; exit 1; }

source "$(dirname "$0")/../support/virtual-desktop.sh"
start_virtual_desktop 640x200 vl-tray

env HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=xcb VL_BUILD_DIR="$build" \
    dbus-run-session -- "$demo" -v2
echo "record folder was: $home/Library/Application Support/Velmora/hub/icons"
echo "screenshots: $build/shots/tray-demo-visible.png $build/shots/tray-demo-hidden.png $build/shots/tray-demo-panel.png"
