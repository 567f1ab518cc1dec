#!/usr/bin/env bash
# Runs one test program in a fresh temporary home that is removed afterwards.
# VL_TEST_DBUS=1 gives the test a private session bus of its own.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/vl-test.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/orlin" "$home/run"
chmod 700 "$home/run"
export HOME="$home" VL_TEST_PASSWD_HOME="$home" XDG_RUNTIME_DIR="$home/run" \
       XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
       VL_LOOK_FILE="$home/.config/orlin/look.json" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
       VL_NO_ACCESS_PROMPT=1
unset DBUS_SESSION_BUS_ADDRESS
cd "$home" || exit 1
if [ "${VL_TEST_DBUS:-0}" = 1 ] && command -v dbus-run-session >/dev/null; then
    dbus-run-session -- "$@"
else
    "$@"
fi
