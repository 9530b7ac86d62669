#!/bin/bash
# Ctrl+C during cyclemult's computation, after its last host call: an
# interactive octave-cli runs a call that takes seconds (n = 700), SIGINT
# arrives 1 s into it, and Octave must be back at its prompt within 1 s of
# it, read on, and give the same multipliers in a later call.
# Usage: test_interrupt_computation.sh OCTAVE_CLI   (the environment as for the other Octave tests)
set -u
octave=${1:?usage: test_interrupt_computation.sh OCTAVE_CLI}
here=$(cd "$(dirname "$0")" && pwd)
log=${COLLJAC_OCTAVE_SCRATCH:-.}/interrupt_computation.log
mkdir -p "$(dirname "$log")"
{
  echo "addpath ('$here'); colljac_test_setup (); in = colljac_test_long_cycle (700);"
  echo "started = tic; expected = cyclemult (in{:}); printf ('LONG %.2f\n', toc (started));"
  echo 'system (sprintf ("sleep 1; kill -INT %d", getpid ()), false, "async"); started = tic; mu = cyclemult (in{:}); printf ("NOT INTERRUPTED\n");'
  echo "printf ('BACK %.2f\n', toc (started));"
  echo "again = cyclemult (in{:}); printf ('SAME %d\n', isequal (again, expected));"
  echo "exit (0);"
} | "$octave" --no-gui --norc --no-history --no-window-system --interactive --quiet > "$log" 2>&1
status=$?
grep -E "LONG|BACK|SAME|NOT INTERRUPTED|error" "$log" | head -20
long=$(sed -n 's/.*LONG \([0-9.]*\)$/\1/p' "$log")
back=$(sed -n 's/.*BACK \([0-9.]*\)$/\1/p' "$log")
if [ -z "$long" ] || [ -z "$back" ] || ! grep -q "SAME 1$" "$log" || grep -q "NOT INTERRUPTED" "$log"; then
  echo "FAILED: Octave did not run every line, the call was not interrupted or the multipliers differ (exit $status); see $log"
  exit 1
fi
if ! awk -v long="$long" -v back="$back" 'BEGIN { exit !(long >= 5 && back < 2) }'; then
  echo "FAILED: the call took $long s uninterrupted (at least 5 s needed) and returned $back s after it started, SIGINT at 1 s"
  exit 1
fi
echo "SIGINT at 1 s into a $long s call: back at the prompt at $back s; the same multipliers after"
