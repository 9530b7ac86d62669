#!/bin/bash
# Ctrl+C during cyclemult's computation, after its last host call: an
# interactive octave-cli runs a call that takes seconds (n = 700), SIGINT
# arrives 1 s into it, and Octave must be back at its prompt within 1 s of
# it (timed from the moment the signal was sent, so that a slow start of
# the signalling process does not count), read on, and give the same
# multipliers in a later call.
# Usage: test_interrupt_computation.sh OCTAVE_CLI   (the environment as for the other Octave tests)
set -u
octave=${1:?usage: test_interrupt_computation.sh OCTAVE_CLI}
here=$(cd "$(dirname "$0")" && pwd)
log=${COLLJAC_OCTAVE_SCRATCH:-.}/interrupt_computation.log
sent=${COLLJAC_OCTAVE_SCRATCH:-.}/interrupt_computation.sent
mkdir -p "$(dirname "$log")"
rm -f "$sent"
{
  echo "addpath ('$here'); colljac_test_setup (); in = colljac_test_long_cycle (700);"
  echo "started = tic; expected = cyclemult (in{:}); printf ('LONG %.2f\n', toc (started));"
  echo "system (sprintf ('sleep 1; date +%%s.%%N > $sent; kill -INT %d', getpid ()), false, 'async'); started = tic; mu = cyclemult (in{:}); printf ('NOT INTERRUPTED\n');"
  echo "printf ('BACK %.2f AT %.3f\n', toc (started), time ());"
  echo "again = cyclemult (in{:}); printf ('SAME %d\n', isequal (again, expected));"
  echo "exit (0);"
} | "$octave" --no-gui --norc --no-history --no-window-system --interactive --quiet > "$log" 2>&1
status=$?
grep -E "LONG|BACK|SAME|NOT INTERRUPTED|error" "$log" | head -20
long=$(sed -n 's/.*LONG \([0-9.]*\)$/\1/p' "$log")
back=$(sed -n 's/.*BACK \([0-9.]*\) AT.*$/\1/p' "$log")
back_at=$(sed -n 's/.*BACK [0-9.]* AT \([0-9.]*\)$/\1/p' "$log")
sent_at=$(cat "$sent" 2>/dev/null)
if [ -z "$long" ] || [ -z "$back" ] || [ -z "$back_at" ] || [ -z "$sent_at" ] || ! grep -q "SAME 1$" "$log" ||
   grep -q "NOT INTERRUPTED" "$log"; then
  echo "FAILED: Octave did not run every line, the call was not interrupted or the multipliers differ (exit $status); see $log"
  exit 1
fi
latency=$(awk -v a="$back_at" -v s="$sent_at" 'BEGIN { printf "%.3f", a - s }')
if ! awk -v long="$long" -v back="$back" -v latency="$latency" 'BEGIN { exit !(long >= 5 && back < long - 2 && latency < 1) }'; then
  echo "FAILED: the call took $long s uninterrupted (at least 5 s needed); interrupted, it returned $back s after it started, $latency s after SIGINT (1 s at most)"
  exit 1
fi
echo "SIGINT into a $long s call: back at the prompt $latency s after it ($back s after the call started); the same multipliers after"
