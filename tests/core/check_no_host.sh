#!/bin/bash
# Checks that a program of the core's tests holds nothing of a host: no
# symbol of the host layer (colljac::host) or of the host's C interface
# (mx*, mex*), defined or needed, and no host library among its needs.
set -u
file=${1:?usage: check_no_host.sh <program>}
[ -f "$file" ] || { echo "no such file: $file"; exit 1; }
status=0
symbols=$(nm -C "$file" | grep -E 'colljac::host::| _?mx[A-Z]| _?mex[A-Z]|octave_' || true)
if [ -n "$symbols" ]; then
  echo "host symbols in $file:"
  echo "$symbols" | head -20
  status=1
fi
needed=$(readelf -d -W "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if echo "$needed" | grep -Eq '^lib(mx|mex|octave|octinterp)'; then
  echo "host libraries needed by $file:"
  echo "$needed"
  status=1
fi
exit $status
