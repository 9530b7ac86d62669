#!/usr/bin/env bash
# Instructions executed inside the plug-in file per stored entry, counted by
# callgrind: a measure of the plug-in's own work that, unlike its time, does
# not move with the load of a shared machine. Builds what bench/run.sh
# builds (build-bench), then runs the plug-in calls of each benchmark named.
#   bash bench/instructions.sh 'cyclemat/10x100x4/touched' 'flipmat/50x200x4/touched'
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${COLLJAC_BENCH_BUILD:-$root/build-bench}
[ $# -gt 0 ] || { echo "usage: bench/instructions.sh <benchmark> ..." >&2; exit 2; }
bash "$root/scripts/install-deps.sh" build bench >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOLLJAC_BUILD_BENCH=ON \
  -DCOLLJAC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target colljac_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "| benchmark | entries | plug-in calls | instructions per entry |"
echo "|---|--:|--:|--:|"
for name in "$@"; do
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$build/bench/colljac_bench" --benchmark_filter="^$name" --methods=plugin --benchmark_min_time=0 \
    --benchmark_repetitions=1 --benchmark_out="$work/run.json" --benchmark_out_format=json >/dev/null 2>&1
  callgrind_annotate --threshold=100 "$work/callgrind.out" >"$work/flat.txt" 2>/dev/null
  callgrind_annotate --tree=caller "$work/callgrind.out" >"$work/tree.txt" 2>/dev/null
  python3 - "$name" "$work/run.json" "$work/flat.txt" "$work/tree.txt" <<'PY'
import json, re, sys
name, run, flat, tree = sys.argv[1:]
entries = next(b["entries"] for b in json.load(open(run))["benchmarks"] if "entries" in b)
# Instructions of every function in the plug-in file (self cost).
total = sum(int(line.split()[0].replace(",", "")) for line in open(flat) if ".mexa64]" in line
            and re.match(r"\s*[\d,]+ ", line))
# Plug-in calls: how often the plug-in's build step called the assembly.
calls = 0
for block in open(tree).read().split("\n\n"):
    if re.search(r"\*\s+\S*colljac::assemble\(", block):
        calls = max([calls] + [int(m.group(1)) for m in re.finditer(r"< .*plugin::build\(.*\((\d+)x\)", block)])
print(f"| {name} | {int(entries)} | {calls} | {total / (calls * entries):.1f} |")
PY
done
