#!/bin/bash
# Ctrl+C during plug-in calls, for real: an interactive octave-cli reads one
# call per line from a pipe; "cjac" sends SIGINT to the process at a call
# point that moves over the walk (700 calls, the first 350 a warm-up), and in
# 20 calls "cjac" waits at that point until another process sends it. Each interrupt must
# end its call (no line reports a call that finished), Octave must read on to
# the last line, and its resident set (VmRSS) must stay flat.
# Usage: test_interrupt.sh OCTAVE_CLI   (the environment as for the other Octave tests)
set -u
octave=${1:?usage: test_interrupt.sh OCTAVE_CLI}
here=$(cd "$(dirname "$0")" && pwd)
log=${COLLJAC_OCTAVE_SCRATCH:-.}/interrupt.log
mkdir -p "$(dirname "$log")"
{
  echo "addpath ('$here'); colljac_test_setup (); colljac_test_interrupt ('setup');"
  for k in $(seq 1 350); do echo "colljac_test_interrupt ('self', $k);"; done
  echo "colljac_test_interrupt ('mark');"
  for k in $(seq 351 700); do echo "colljac_test_interrupt ('self', $k);"; done
  for k in $(seq 1 20); do echo "colljac_test_interrupt ('outside', $k);"; done
  echo "colljac_test_interrupt ('report');"
  echo "exit (0);"
} | "$octave" --no-gui --norc --no-history --no-window-system --interactive --quiet > "$log" 2>&1
status=$?
grep -E "NOT INTERRUPTED|RESULT|error" "$log" | head -20
if ! grep -q "RESULT started 720 finished 0 " "$log"; then
  echo "FAILED: Octave did not run every line with every call interrupted (exit $status); see $log"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAILED: memory grew (exit $status)"
  exit 1
fi
echo "720 interrupted calls; Octave kept running"
