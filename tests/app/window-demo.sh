#!/usr/bin/env bash
# Runs the real app on a virtual X display (Xvfb) with Debian's trayer as the tray host and a
# private session bus, in a temporary home, and saves what a new user meets first in
# <build>/shots:
#   window-demo-picker.png   the window's "Choose Files…" panel with two files selected, "Send" enabled
#   window-demo-home-ru.png  the Russian Home tab at the window's smallest width, 460
#   window-demo-home-en.png  the English Home tab at 460
# Usage: tests/app/window-demo.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
app="$build/Parcelo/main/tossline"
[ -x "$app" ] || { echo "build the app first: $app is missing" >&2; exit 1; }
mkdir -p "$build/shots"

source "$(dirname "$0")/../support/virtual-desktop.sh"
start_virtual_desktop 1000x800 tossline-window-demo

export HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb VL_TOOLS_DIR="$build/libexec"
window_shot() { xwd -id "$1" -silent | convert xwd:- "$build/shots/$2"; echo "saved $build/shots/$2"; }
screen_shot() { xwd -root -silent | convert xwd:- "$build/shots/$1"; echo "saved $build/shots/$1"; }

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

# Something to send, beside the folders a home holds.
mkdir -p "$home/Projects"
printf 'photo' >"$home/a-holiday.jpg"
printf 'notes' >"$home/b-notes.txt"
printf 'slides' >"$home/c-slides.pdf"

# Starts the app in a language and waits for its window; sets $app_pid and $window.
start_app() {
    # A C locale is English whatever LANGUAGE says, as gettext has it: name the locale too.
    LANGUAGE="$1" LANG="$([ "$1" = ru ] && echo ru_RU.UTF-8 || echo en_US.UTF-8)" "$app" &
    app_pid=$!
    pids+=("$app_pid")
    window=""
    for _ in $(seq 100); do
        # Search by process and compare names: a Cyrillic title is not matched by xdotool's --name.
        for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$2" ] || continue
            # The tray icon bears the same name: the window is the wide one.
            eval "$(xdotool getwindowgeometry --shell "$w")"
            [ "$WIDTH" -gt 200 ] && window=$w
        done
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "the window \"$2\" did not show" >&2; exit 1; }
    sleep 2
}

stop_app() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
}

# 1. The picker, opened from the window's "Choose Files…" button.
start_app en Tossline
xdotool windowsize "$window" 540 640
xdotool windowmove "$window" 40 60
sleep 1
# The button sits in the middle of the send section, about 250 points below the window's top.
eval "$(xdotool getwindowgeometry --shell "$window")"
picker=""
for y in 250 240 260 230 270 280 290; do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + y)) click 1
    for _ in $(seq 20); do
        picker=$(xdotool search --onlyvisible --name '^Choose Files to Send$' 2>/dev/null | head -n 1 || true)
        [ -n "$picker" ] && break 2
        sleep 0.1
    done
done
[ -n "$picker" ] || { echo "the picker did not open from \"Choose Files…\"" >&2; exit 1; }
sleep 1
# Folders come first, then the files by name: type the first file's name, then extend the
# selection to the next file.
xdotool windowactivate --sync "$picker" 2>/dev/null || xdotool windowfocus "$picker"
xdotool type --delay 60 "a-holiday"
sleep 0.5
xdotool key shift+Down
sleep 0.7
screen_shot window-demo-picker.png
xdotool key Escape
sleep 1
stop_app

# 2. The Home tab at the smallest width, in Russian and in English.
for lang in ru en; do
    title=Tossline
    [ "$lang" = ru ] && title=Тосслайн
    start_app "$lang" "$title"
    xdotool windowsize "$window" 460 640
    sleep 1.5
    window_shot "$window" "window-demo-home-$lang.png"
    stop_app
done
echo "demo done"
