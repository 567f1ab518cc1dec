#!/usr/bin/env bash
# Fails when the program loads any of the named shared libraries (e.g. libQt6Widgets), so a
# tool or library that needs none of them does not come to pull them in.
# usage: links-none-of.sh <program> <library name>...
set -u
program=$1
shift
loaded=$(ldd "$program") || exit 1
status=0
for library in "$@"; do
    if grep -F "$library." <<<"$loaded"; then
        status=1
    fi
done
exit $status
