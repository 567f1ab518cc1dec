#!/usr/bin/env bash
# Runs the real app with the simulated permission system on a virtual X display (Xvfb) in a
# temporary home, forced to show its first-run permissions wizard ("--vl-access"): the wizard
# opens with its one Automation row, which is asked at once; "Allow" is pressed in the simulated
# system prompt, and the app's report in the hub must then hold the answer with the time it was
# asked. Saves screenshots in <build>/shots: access-demo-wizard.png (the wizard with the prompt)
# and access-demo-granted.png (after the answer).
# Usage: tests/app/access-demo.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
app="$build/Parcelo/main/tossline"
[ -x "$app" ] || { echo "build the app first: $app is missing" >&2; exit 1; }
mkdir -p "$build/shots"

source "$(dirname "$0")/../support/virtual-desktop.sh"
start_virtual_desktop 900x760 tossline-access

export HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" \
    QT_QPA_PLATFORM=xcb VL_TOOLS_DIR="$build/libexec" LANGUAGE="${DEMO_LANGUAGE:-en}"
# The wizard is off in test runs and in extra copies: neither may be in force here.
unset VL_NO_ACCESS_PROMPT VL_ALLOW_COPIES VL_SANDBOX
shot() { xwd -root -silent | convert xwd:- "$build/shots/$1"; echo "saved $build/shots/$1"; }
fail() { echo "$1" >&2; exit 1; }

# A states file turns the simulated permission system on; nothing is decided yet.
mkdir -p "$home/.standin"
echo '{}' >"$home/.standin/permissions.json"
report="$home/Library/Application Support/Velmora/hub/access/app.orlin.parcelo.json"

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

"$app" --vl-access &
first=$!
pids+=($first)

wait_for() { # <what> <command…>
    local what=$1
    shift
    for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
    fail "timed out waiting for $what"
}
wait_for "the wizard" xdotool search --onlyvisible --name '^Permissions needed — Tossline$'
wait_for "the simulated system prompt" xdotool search --onlyvisible --name '^Simulated system prompt$'
wait_for "the report written at start" test -s "$report"
grep -q '"asked"' "$report" && fail "the report holds an asked time before anything was answered"
sleep 0.5
shot access-demo-wizard.png

# "Allow" is the left one of the prompt's two buttons at its bottom right (accept before reject
# in this desktop's button order); Fusion's buttons there are 80 wide with 6 between them.
prompt=$(xdotool search --onlyvisible --name '^Simulated system prompt$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$prompt")"
allow_x=$((X + WIDTH - 154))
allow_y=$((Y + HEIGHT - 24))
xdotool mousemove "$allow_x" "$allow_y" click 1

wait_for "the answer in the report" grep -q '"asked"' "$report"
sleep 0.3
shot access-demo-granted.png
python3 - "$report" <<'PY' || fail "the report is not as expected: $(cat "$report")"
import json, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
data = json.loads(text)
def sorted_everywhere(value):
    if isinstance(value, dict):
        keys = list(value)
        return keys == sorted(keys) and all(sorted_everywhere(v) for v in value.values())
    return True
# json keeps the file's key order: the file itself is sorted at every level.
assert sorted_everywhere(data), "keys not sorted"
stamp = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$")
assert stamp.match(data["checked"]), data["checked"]
assert data["states"]["automation"] == "granted", data["states"]
assert stamp.match(data["asked"]["automation"]), data["asked"]
assert data["bundle"] == "app.orlin.parcelo" and data["app"] == "Tossline"
PY
grep -q '"automation" *: *"granted"' "$home/.standin/permissions.json" || fail "the simulated system did not keep the answer"
# Everything granted: the wizard closes by itself 2.5 s later.
for _ in $(seq 40); do xdotool search --onlyvisible --name '^Permissions needed — Tossline$' >/dev/null 2>&1 || break; sleep 0.2; done
xdotool search --onlyvisible --name '^Permissions needed — Tossline$' >/dev/null 2>&1 && fail "the wizard did not close after everything was granted"
kill -0 "$first" || fail "the app did not keep running"
echo "demo passed"
