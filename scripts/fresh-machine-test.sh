#!/usr/bin/env bash
# The clean-root runner's own test (needs root and Debian's archive):
#   1. a command that needs a package the project does not install fails in
#      the root, and a package of this machine's (cmake) is not there;
#   2. a run interrupted (SIGINT to its process group, as Ctrl+C sends, and
#      SIGTERM to the runner) ends at once, leaves no process in the root,
#      no mount and no folder behind;
#   3. an unreachable package archive fails with a message saying so.
set -euo pipefail
cd "$(dirname "$0")/.."
runner=$PWD/scripts/fresh-machine.sh
scratch=$(mktemp -d)
export COLLJAC_FRESH_TMP=$scratch/roots
mkdir -p "$COLLJAC_FRESH_TMP"
trap 'rm -rf --one-file-system "$scratch"' EXIT
failures=0
fail() { echo "fresh-machine-test: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "fresh-machine-test: ok: $*"; }
nothing_left() {
  local what=$1
  if [ -n "$(findmnt -rn -o TARGET | grep -F "$COLLJAC_FRESH_TMP" || true)" ]; then fail "$what: a mount remains"; fi
  if [ -n "$(ls -A "$COLLJAC_FRESH_TMP")" ]; then fail "$what: the root was not deleted"; fi
  for proc in /proc/[0-9]*; do
    if [[ $(readlink "$proc/root" 2>/dev/null) == "$COLLJAC_FRESH_TMP"/* ]]; then fail "$what: process ${proc#/proc/} still runs in the root"; fi
  done
}

# ---- 1. a package the project does not install ------------------------------
status=0
bash "$runner" --out "$scratch/missing" -- \
  'if command -v cmake; then echo "cmake came from the machine"; exit 3; fi; gfortran --version' || status=$?
if [ "$status" -eq 127 ] && grep -q 'gfortran: command not found' "$scratch/missing/command.log"; then
  pass "a command needing an uninstalled package fails in the clean root (status 127)"
else
  fail "the command needing gfortran exited with $status"; cat "$scratch/missing/command.log" >&2 || true
fi
nothing_left "after a failing command"

# ---- 2. interrupts -------------------------------------------------------------
interrupt() {
  local signal=$1 target=$2 expected=$3
  local log=$scratch/interrupt-$signal.log
  set -m   # the runner in a process group of its own, which SIGINT can reach
  bash "$runner" --out "$scratch/interrupt-$signal" -- 'sleep 600' > "$log" 2>&1 &
  local runner_pid=$!
  set +m
  local waited=0
  until grep -q 'running: sleep 600' "$log" 2>/dev/null || ((waited > 300)); do sleep 1; waited=$((waited + 1)); done
  sleep 2
  local inside=0
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) == "$COLLJAC_FRESH_TMP"/* ]] && inside=$((inside + 1))
  done
  ((inside > 0)) || fail "SIG$signal: the command was not running in the root"
  local start=$SECONDS status=0
  if [ "$target" = group ]; then kill -"$signal" -- -"$runner_pid"; else kill -"$signal" "$runner_pid"; fi
  wait "$runner_pid" || status=$?
  if [ "$status" -eq "$expected" ] && ((SECONDS - start < 30)); then
    pass "SIG$signal to the $target ended the run in $((SECONDS - start)) s with status $status"
  else
    fail "SIG$signal to the $target: status $status after $((SECONDS - start)) s"; cat "$log" >&2
  fi
  nothing_left "after SIG$signal"
}
interrupt INT group 130
interrupt TERM runner 143

# ---- 3. no archive -----------------------------------------------------------
status=0
COLLJAC_FRESH_MIRROR=http://127.0.0.1:9/debian bash "$runner" --out "$scratch/offline" -- true \
  > "$scratch/offline.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] && grep -q 'the clean root could not be made' "$scratch/offline.log"; then
  pass "an unreachable archive fails with a message (status $status)"
else
  fail "an unreachable archive gave status $status"; cat "$scratch/offline.log" >&2
fi
nothing_left "after an unreachable archive"

if ((failures)); then echo "fresh-machine-test: $failures failed" >&2; exit 1; fi
echo "fresh-machine-test: all passed"
