#!/usr/bin/env bash
# check_exports.sh <file.mex>...
# Each Octave plug-in exports exactly one symbol, mexFunction, needs no C
# library version above the load floor (tests/load_floor.sh), and carries no
# RPATH or RUNPATH. Its C++ runtime versions are allowed: an Octave plug-in
# is built where it runs and shares Octave's own libstdc++.
set -euo pipefail
status=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/load_floor.sh"
load_floor_self_test cxx || status=1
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
    if ! report=$(load_floor_faults "$file" cxx); then
        echo "$file $report"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$# Octave plug-ins export only mexFunction and need at most GLIBC_$load_floor_glibc"
exit $status
