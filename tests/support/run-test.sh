#!/usr/bin/env bash
# Runs one test program in a fresh temporary home that is removed afterwards.
# VL_TEST_DBUS=1 gives the test a private session bus of its own.
set -u
support=$(cd "$(dirname "$0")" && pwd)
# The sanitizer build (VL_SANITIZE=1): a leak, an invalid access or undefined behaviour fails the
# test. Qt itself is not instrumented; the suppressions name only leaks inside system libraries.
if [ "${VL_SANITIZE:-0}" = 1 ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$support/lsan-suppressions.txt:print_suppressions=0}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi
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
