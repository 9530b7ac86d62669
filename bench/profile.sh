#!/usr/bin/env bash
# Where the time of a plug-in call goes: builds the same Release code with
# debug information (build-bench/profile), runs only the plug-in calls of
# the chosen benchmarks under perf (the cpu-clock software event: this
# machine offers no hardware counters) and prints the time by library and
# function, then the plug-in's hot source lines.
#   bash bench/profile.sh 'cyclemat/10x100x4/touched' [seconds]
# Without perf, falls back to callgrind (instructions, not time).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${COLLJAC_BENCH_BUILD:-$root/build-bench}/profile
filter=${1:?"usage: bench/profile.sh <benchmark filter> [seconds]"}
seconds=${2:-3}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
  -DCOLLJAC_BUILD_BENCH=ON -DCOLLJAC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target colljac_bench >/dev/null
bench=("$build/bench/colljac_bench" "--benchmark_filter=$filter" "--benchmark_min_time=$seconds" --methods=plugin)
data=$build/perf-$(echo "$filter" | tr -c 'A-Za-z0-9_\n' '_').data
if perf record -e cpu-clock -F 5000 -o "$data" -- "${bench[@]}" >/dev/null 2>&1; then
  echo "## $filter: time by library and function (perf, cpu-clock)"
  perf report -i "$data" --no-children --sort dso,symbol 2>/dev/null | grep -E '^ +[0-9]' | sed -E 's/ +$//' \
    >"$data.symbols"
  awk '$1 + 0 >= 0.7' "$data.symbols" | cut -c1-150
  echo
  echo "## grouped"
  python3 - "$data.symbols" <<'PY'
import sys, collections
groups = collections.Counter()
for line in open(sys.argv[1]):
    parts = line.split(None, 3)
    if len(parts) < 4:
        continue
    share, dso, symbol = float(parts[0].rstrip("%")), parts[1], parts[3]
    if dso.endswith(".mexa64"):
        group = "plug-in"
    elif "_M_fill_assign" in symbol:
        group = "stand-in: zero-filling the new output"
    elif dso.startswith("[kernel"):
        group = "kernel (page faults and clearing)"
    elif "triplets_by_row" in symbol or "Call::Call" in symbol or "__sin" in symbol or "__cos" in symbol:
        group = "benchmark set-up"
    else:
        group = "host calls: stand-in, host functions, allocator"
    groups[group] += share
for group, share in groups.most_common():
    print(f"{share:7.2f}%  {group}")
PY
  echo
  echo "## hot source lines of the plug-in (share of its own samples)"
  perf annotate -i "$data" --stdio -l colljac::assemble 2>/dev/null |
    grep -E '^ +[0-9]+\.[0-9]+ +[A-Za-z_]+\.(cpp|h):[0-9]+' | sort -rn | head -12
else
  out=$build/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "${bench[@]/--benchmark_min_time=$seconds/--benchmark_min_time=0}" >/dev/null 2>&1
  callgrind_annotate "$out" | head -40
fi
