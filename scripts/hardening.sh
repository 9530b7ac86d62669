#!/usr/bin/env bash
# Hardening checks, from the project root:
#   1. installs what they need from Debian's packages (nothing if present);
#   2. builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
#      (preset asan, build-asan/) and runs the whole ctest suite there;
#   3. builds the libFuzzer target of each plug-in (preset fuzz, build-fuzz/),
#      replays the committed corpus and findings, then fuzzes each target for
#      a bounded time, several at once.
# Fails on any failed test, sanitizer report or fuzz finding. A finding's
# input is copied to fuzz/findings/<plugin>/ (commit it: the corpus tests
# replay it from then on).
#
# Environment:
#   COLLJAC_FUZZ_SECONDS  seconds of fuzzing per target (default 60)
#   COLLJAC_FUZZ_JOBS     targets fuzzed at once (default: the number of cores)
#   COLLJAC_FUZZ_ARGS     further libFuzzer options, e.g. "-use_value_profile=1"
#   COLLJAC_HARDENING_STEPS  which steps to run: "asan fuzz" (default), "asan" or "fuzz"
#   COLLJAC_CONFIGURE_ARGS   further arguments for both cmake configure steps
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=${COLLJAC_FUZZ_SECONDS:-60}
cores=$(nproc)
fuzz_jobs=${COLLJAC_FUZZ_JOBS:-$cores}
read -r -a fuzz_args <<< "${COLLJAC_FUZZ_ARGS:-}"
steps=" ${COLLJAC_HARDENING_STEPS:-asan fuzz} "
read -r -a configure_args <<< "${COLLJAC_CONFIGURE_ARGS:-}"
# One fuzz target per row of the plug-in table, each fuzzed as long as the others.
mapfile -t plugins < <(sed -n 's/^inline constexpr PluginRow \([a-z_]*\){$/\1/p' plugins/table.h)
[ "${#plugins[@]}" -gt 0 ] || { echo "hardening: no plug-in rows in plugins/table.h" >&2; exit 1; }

# ---- 1. what the builds need -------------------------------------------------
# clang and its runtime libraries (libFuzzer, the sanitizers); valgrind for the
# memcheck tests of the plain build.
bash scripts/install-deps.sh build test hardening

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2> "$probe/log"; then
  echo "hardening: clang++ cannot link libFuzzer:" >&2
  cat "$probe/log" >&2
  exit 1
fi

# ---- 2. the test suite under the sanitizers ----------------------------------
if [[ $steps == *" asan "* ]]; then
  echo "== asan: configure, build, test"
  cmake --preset asan ${configure_args[@]+"${configure_args[@]}"}
  cmake --build --preset asan -j "$cores"
  ctest --preset asan -j "$cores"
fi

# ---- 3. fuzzing ----------------------------------------------------------------
if [[ $steps == *" fuzz "* ]]; then
  echo "== fuzz: configure, build"
  cmake --preset fuzz ${configure_args[@]+"${configure_args[@]}"}
  cmake --build --preset fuzz -j "$cores"

  bin=build-fuzz/fuzz
  work=build-fuzz/fuzz-run
  rm -rf "$work"
  mkdir -p "$work"
  for plugin in "${plugins[@]}"; do
    [ -x "$bin/fuzz_$plugin" ] || { echo "hardening: $bin/fuzz_$plugin was not built" >&2; exit 1; }
  done

  echo "== fuzz: replaying the corpus and the findings"
  for plugin in "${plugins[@]}"; do
    inputs=(fuzz/corpus/"$plugin")
    [ -d fuzz/findings/"$plugin" ] && inputs+=(fuzz/findings/"$plugin")
    "$bin/fuzz_$plugin" -runs=0 "${inputs[@]}" > "$work/replay-$plugin.log" 2>&1 ||
      { cat "$work/replay-$plugin.log" >&2; echo "hardening: fuzz_$plugin fails on a committed input" >&2; exit 1; }
  done

  echo "== fuzz: ${fuzz_seconds} s per target, ${fuzz_jobs} at once"
  fuzz_one() {
    local plugin=$1
    local corpus="$work/corpus/$plugin" artifacts="$work/artifacts/$plugin"
    mkdir -p "$corpus" "$artifacts"
    local inputs=(fuzz/corpus/"$plugin")
    [ -d fuzz/findings/"$plugin" ] && inputs+=(fuzz/findings/"$plugin")
    # New inputs go to the first directory (scratch), never to the committed corpus.
    "$bin/fuzz_$plugin" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" ${fuzz_args[@]+"${fuzz_args[@]}"} "$corpus" "${inputs[@]}" \
      > "$work/fuzz-$plugin.log" 2>&1 && echo 0 > "$work/status-$plugin" || echo $? > "$work/status-$plugin"
  }
  for plugin in "${plugins[@]}"; do
    while (( $(jobs -rp | wc -l) >= fuzz_jobs )); do wait -n || true; done
    fuzz_one "$plugin" &
  done
  wait
  declare -A status
  for plugin in "${plugins[@]}"; do
    status[$plugin]=$(cat "$work/status-$plugin" 2>/dev/null || echo 1)
  done

  failed=0
  printf '%-16s %12s %10s  %s\n' target executions "exec/s" result
  for plugin in "${plugins[@]}"; do
    log="$work/fuzz-$plugin.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    result=clean
    if [ "${status[$plugin]}" -ne 0 ]; then
      failed=1
      result="FINDING (exit ${status[$plugin]})"
      mkdir -p fuzz/findings/"$plugin"
      for artifact in "$work/artifacts/$plugin"/*; do
        [ -f "$artifact" ] && cp "$artifact" fuzz/findings/"$plugin"/
      done
    fi
    printf '%-16s %12s %10s  %s\n' "$plugin" "${runs:-?}" "${rate:-?}" "$result"
  done
  if (( failed )); then
    for plugin in "${plugins[@]}"; do
      if [ "${status[$plugin]}" -ne 0 ]; then
        echo "---- fuzz_$plugin (log $work/fuzz-$plugin.log; inputs copied to fuzz/findings/$plugin/)"
        grep -v -E '^#[0-9]+' "$work/fuzz-$plugin.log" | tail -n 60
      fi
    done
    echo "hardening: fuzzing found a fault" >&2
    exit 1
  fi
fi
echo "hardening: all checks passed"
