#!/usr/bin/env bash
# Fails when a source file under <folder> includes a project header from outside the given
# folders, so a library cannot come to depend on one above it. The meta-object code that moc
# generates for a file ("moc_Name.cpp", "Name.moc") is the file's own and passes. A "views"
# folder below <folder> is a library of its own, above it, and is checked on its own.
# usage: includes-only.sh <source root> <folder> <allowed folder>...
set -u
root=$1 folder=$2
shift 2
status=0
while IFS= read -r line; do
    path=${line#*#include \"}
    path=${path%%\"*}
    allowed=0
    case ${path##*/} in moc_*.cpp | *.moc) allowed=1 ;; esac
    for prefix in "$@"; do
        case $path in "$prefix"/*) allowed=1 ;; esac
    done
    if [ $allowed = 0 ]; then
        echo "$line"
        status=1
    fi
# The folder is named with a trailing slash: grep skips a folder given by name when --exclude-dir
# matches it, so a views folder would otherwise be checked not at all.
done < <(cd "$root" && grep -rHn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder/" --include='*.cpp' --include='*.h' --exclude-dir=views)
exit $status
