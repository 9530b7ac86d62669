#!/usr/bin/env bash
# check_exports.sh <file.mex>...
# Each Octave plug-in exports exactly one symbol, mexFunction, and carries
# no RPATH or RUNPATH.
set -euo pipefail
status=0
for file in "$@"; do
    exported=$(nm -D --defined-only "$file" | awk '{print $3}' | sed 's/@.*//' | sort -u | tr '\n' ' ')
    if [ "$exported" != "mexFunction " ]; then
        echo "$file exports: $exported(expected only mexFunction)"
        status=1
    fi
    if readelf -d "$file" | grep -qE 'RPATH|RUNPATH'; then
        echo "$file carries an RPATH or RUNPATH"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$# Octave plug-ins export only mexFunction"
exit $status
