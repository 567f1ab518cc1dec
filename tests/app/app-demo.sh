#!/usr/bin/env bash
# Runs the real app on a virtual X display (Xvfb) with Debian's trayer as the tray host and a
# private session bus, in a temporary home: starts it hidden, opens the tray menu, starts a
# second copy (which must exit 0 and bring the first forward), shows the tray glyph on a light
# and on a dark panel, and saves screenshots in <build>/shots: app-demo-tray.png,
# app-demo-menu.png, app-demo-window.png, app-demo-glyph-light-panel.png (and -dark-panel);
# at the end Ctrl+Q in the open menu must quit it.
# Usage: tests/app/app-demo.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
app="$build/Parcelo/main/tossline"
[ -x "$app" ] || { echo "build the app first: $app is missing" >&2; exit 1; }
mkdir -p "$build/shots"

source "$(dirname "$0")/../support/virtual-desktop.sh"
start_virtual_desktop 900x760 tossline-demo

export HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" \
    QT_QPA_PLATFORM=xcb VL_TOOLS_DIR="$build/libexec" LANGUAGE="${DEMO_LANGUAGE:-en}" \
    LANG="$([ "${DEMO_LANGUAGE:-en}" = ru ] && echo ru_RU.UTF-8 || echo en_US.UTF-8)"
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
# Nothing is left to ask on this desktop: the first-run permissions wizard stays closed.
if xdotool search --onlyvisible --name '^Permissions needed' >/dev/null 2>&1; then
    echo "the first-run permissions wizard opened" >&2; exit 1
fi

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
# The glyph on a light and on a dark panel. trayer publishes no icon colours of its own, so the
# script sets them on its tray window, as a tray that publishes "_NET_SYSTEM_TRAY_COLORS" does.
tray_owner() {
    python3 -c '
import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.restype = ctypes.c_ulong
d = ctypes.c_void_p(x.XOpenDisplay(None))
print(hex(x.XGetSelectionOwner(d, ctypes.c_ulong(x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)))))'
}
glyph_on() { # <panel tint> <foreground r,g,b in 16 bits> <picture name>
    kill "$trayer_pid" 2>/dev/null || true
    sleep 0.5
    trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
        --transparent true --alpha 0 --tint "$1" >/dev/null 2>&1 &
    trayer_pid=$!
    pids+=($trayer_pid)
    sleep 2
    local owner
    owner=$(tray_owner)
    [ "$owner" != 0x0 ] || { echo "no tray host after restarting trayer" >&2; exit 1; }
    xprop -id "$owner" -f _NET_SYSTEM_TRAY_COLORS 32cccccccccccc \
        -set _NET_SYSTEM_TRAY_COLORS "$2,65535,0,0,65535,52428,0,13107,51143,22873"
    sleep 1.5
    xwd -root -silent | convert xwd:- -crop 48x28+852+0 +repage -scale 600% "$build/shots/$3"
    echo "saved $build/shots/$3"
}
glyph_on 0xeeeeee 7710,7710,7967 app-demo-glyph-light-panel.png
glyph_on 0x222222 65535,65535,65535 app-demo-glyph-dark-panel.png
kill -0 "$first" || { echo "the app did not survive the tray host's restart" >&2; exit 1; }

# The menu's key equivalents work while it is open: Ctrl+Q quits from the open menu.
xdotool mousemove 885 14 click 1
sleep 1.5
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$first" 2>/dev/null; then echo "Ctrl+Q in the open menu did not quit" >&2; exit 1; fi
echo "demo passed"
