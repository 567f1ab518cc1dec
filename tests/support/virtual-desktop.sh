# Sourced by the demo scripts: a temporary home ($home) and a virtual X display ($DISPLAY) with
# Debian's trayer as the tray host, all ended and removed when the script exits. Started
# background programs go into $pids, which the script may extend.
# Usage: start_virtual_desktop <width>x<height> <home name prefix>
start_virtual_desktop() {
    home=$(mktemp -d "${TMPDIR:-/tmp}/$2.XXXXXX")
    pids=()
    trap end_virtual_desktop EXIT

    export DISPLAY=:$((90 + RANDOM % 100))
    Xvfb "$DISPLAY" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    trayer --edge top --align right --widthtype request --height 28 --SetDockType true \
        --transparent false --tint 0xdddddd >/dev/null 2>&1 &
    trayer_pid=$!
    pids+=($!)
    sleep 1
    mkdir -p "$home/run" && chmod 700 "$home/run"
}

# Ends what start_virtual_desktop and the script started, then removes the home. A program that
# writes its settings as it ends would otherwise write into a home being removed (and leave part
# of it behind): each is given up to 2 s to go.
end_virtual_desktop() {
    local pid alive
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 20); do
        alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    rm -rf "$home"
}

# A virtual X display alone, for a test under ctest: Xvfb picks a free display itself (tests run
# side by side) and says its number once it accepts connections; no tray host, no home. Exports
# $DISPLAY and adds Xvfb to $pids, ended when the script exits. Returns 1 when Xvfb does not start.
# Usage: start_virtual_display <width>x<height>
start_virtual_display() {
    pids=()
    display_file=$(mktemp "${TMPDIR:-/tmp}/vl-display.XXXXXX")
    trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -f "$display_file"' EXIT
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$display_file" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        kill -0 "${pids[0]}" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -s "$display_file" ] || return 1
    export DISPLAY=":$(head -n1 "$display_file")"
}
