#!/bin/bash
# A plug-in output larger than the process can hold, in Octave with the
# address space limited (ulimit -v): see colljac_test_out_of_memory.m.
# Usage: test_out_of_memory.sh OCTAVE_CLI   (the environment as for the other Octave tests)
set -u
octave=${1:?usage: test_out_of_memory.sh OCTAVE_CLI}
here=$(cd "$(dirname "$0")" && pwd)
ulimit -v 1500000
exec "$octave" --no-gui --norc --no-history --no-window-system \
  --eval "addpath ('$here'); colljac_test_setup (); colljac_test_out_of_memory ();"
