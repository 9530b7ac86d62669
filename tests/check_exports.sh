#!/bin/bash
# Checks one plug-in file: it defines exactly the two entry points under the
# version node MEX, needs only the host's two libraries and the C runtime,
# needs no symbol version above the load floor (tests/load_floor.sh), and
# carries no RPATH or RUNPATH. The C runtime is the C library with its
# loader (thread-local storage) and maths library, and the shared unwinder
# libgcc_s, which host errors thrown through our frames must share.
set -u
file=${1:?usage: check_exports.sh <plugin.mexa64>}
status=0
source "$(dirname "${BASH_SOURCE[0]}")/load_floor.sh"

[ -f "$file" ] || { echo "no such file: $file"; exit 1; }

# First the floor check on libraries that must fail it.
load_floor_self_test || status=1

# Defined dynamic symbols: every entry whose section index is not UND. The
# linker adds an absolute symbol named after each version node it defines
# (here MEX); that one is the version definition, not an export.
defined=$(readelf --dyn-syms -W "$file" |
  awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && !($7 == "ABS" && $8 == "MEX") { print $8 }' | sort)
expected=$(printf '%s\n' 'mexFunction@@MEX' 'mexfilerequiredapiversion@@MEX' | sort)
if [ "$defined" != "$expected" ]; then
  echo "defined dynamic symbols differ from the two entry points:"
  echo "$defined"
  status=1
fi

needed=$(readelf -d -W "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
required=$(printf '%s\n' libmx.so libmex.so libc.so.6 | sort)
runtime="libm.so.6 libgcc_s.so.1 ld-linux-x86-64.so.2"
others=$(comm -23 <(echo "$needed") <(printf '%s\n' libmx.so libmex.so libc.so.6 $runtime | sort))
missing=$(comm -13 <(echo "$needed") <(echo "$required"))
if [ -n "$others" ] || [ -n "$missing" ]; then
  echo "NEEDED libraries are not libmx.so, libmex.so and libc.so.6 (and of the C runtime only $runtime):"
  echo "$needed"
  status=1
fi
if echo "$needed" | grep -qx libm.so.6; then
  echo "note: $file needs libm.so.6"
fi

load_floor_faults "$file" || status=1

# Octave's own symbols (its pending-signal state, which the Octave build
# polls) are in no other host: a file that imports one does not load there.
octave_imports=$(readelf --dyn-syms -W "$file" | awk '$1 ~ /^[0-9]+:$/ && $7 == "UND" && $8 ~ /^octave_/ { print $8 }')
if [ -n "$octave_imports" ]; then
  echo "the file imports Octave's symbols:" $octave_imports
  status=1
fi

if readelf -d -W "$file" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  echo "the file carries an RPATH or RUNPATH:"
  readelf -d -W "$file" | grep -E '\((RPATH|RUNPATH)\)'
  status=1
fi

[ $status -eq 0 ] && echo "$file: exports and needs are as the host expects, at most GLIBC_$load_floor_glibc"
exit $status
