#!/usr/bin/env bash
# Instructions executed inside the plug-in file per stored entry, counted by
# callgrind: a measure of the plug-in's own work that, unlike its time, does
# not move with the load of a shared machine. Builds what bench/run.sh
# builds (build-bench), then runs the plug-in calls of each benchmark named.
#   bash bench/instructions.sh 'cyclemat/10x100x4/touched' 'flipmat/50x200x4/touched'
#   bash bench/instructions.sh --all                  # every plug-in and size, resident output
#   bash bench/instructions.sh --against bench/instructions_baseline.md --all
# --against adds each benchmark's change from the table in that file (a
# table this script wrote) and ends with the largest rise. COLLJAC_JOBS
# callgrind runs at a time (default 4); the rows keep the order asked for.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${COLLJAC_BENCH_BUILD:-$root/build-bench}
jobs=${COLLJAC_JOBS:-4}
against=
all=0
names=()
while [ $# -gt 0 ]; do
  case $1 in
    --against) against=$(realpath "$2"); shift 2 ;;
    --all) all=1; shift ;;
    *) names+=("$1"); shift ;;
  esac
done
[ "$all" = 1 ] || [ ${#names[@]} -gt 0 ] || {
  echo "usage: bench/instructions.sh [--against <table.md>] (--all | <benchmark> ...)" >&2; exit 2; }
bash "$root/scripts/install-deps.sh" build bench >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOLLJAC_BUILD_BENCH=ON \
  -DCOLLJAC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target colljac_bench >/dev/null
if [ "$all" = 1 ]; then
  # One row per plug-in and size: the resident output (the fresh one runs the same code).
  mapfile -t -O ${#names[@]} names < <("$build/bench/colljac_bench" --benchmark_list_tests |
    sed -n 's|^\([^/]*/[^/]*/touched\).*|\1|p')
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count <benchmark> <folder>: writes <folder>/row, "name entries calls instructions".
count() {
  local name=$1 dir=$2
  mkdir -p "$dir"
  valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
    "$build/bench/colljac_bench" --benchmark_filter="^$name(/|\$)" --methods=plugin --benchmark_min_time=0 \
    --benchmark_repetitions=1 --benchmark_out="$dir/run.json" --benchmark_out_format=json >/dev/null 2>&1
  # --threshold=100: every function, also where a function's own share is tiny
  # (at large sizes the default cut dropped the entry point's block).
  callgrind_annotate --threshold=100 "$dir/callgrind.out" >"$dir/flat.txt" 2>/dev/null
  callgrind_annotate --threshold=100 --tree=caller "$dir/callgrind.out" >"$dir/tree.txt" 2>/dev/null
  python3 - "$name" "$dir/run.json" "$dir/flat.txt" "$dir/tree.txt" >"$dir/row" <<'PY'
import json, re, sys
name, run, flat, tree = sys.argv[1:]
entries = [b["entries"] for b in json.load(open(run))["benchmarks"] if "entries" in b]
if not entries:
    sys.exit(f"{name}: no such benchmark, or it reported no entries")
# Instructions of every function in the plug-in file (self cost).
total = sum(int(line.split()[0].replace(",", "")) for line in open(flat) if ".mexa64]" in line
            and re.match(r"\s*[\d,]+ ", line))
# Plug-in calls: how often the host entered the plug-in file's mexFunction.
calls = 0
for block in open(tree).read().split("\n\n"):
    if re.search(r"\*\s+\S*:mexFunction \[", block):
        calls += sum(int(m.group(1)) for m in re.finditer(r"< .*\((\d+)x\)", block))
if calls == 0 or total == 0:
    sys.exit(f"{name}: callgrind saw no plug-in call (calls {calls}, instructions {total})")
print(name, int(entries[0]), calls, total)
PY
}

pids=()
for i in "${!names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  count "${names[$i]}" "$work/$i" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for i in "${!names[@]}"; do cat "$work/$i/row" 2>/dev/null; done >"$work/rows"

python3 - "$work/rows" "$against" <<'PY'
import re, sys
rows, against = sys.argv[1], sys.argv[2]
before = {}
if against:
    for line in open(against):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 5 and all(re.fullmatch(r"\d+", c) for c in cells[1:4]):
            before[cells[0]] = int(cells[3]) / (int(cells[1]) * int(cells[2]))
head = "| benchmark | entries | plug-in calls | instructions in the plug-in file | instructions per entry |"
rule = "|---|--:|--:|--:|--:|"
if against:
    head += " before | change |"
    rule += "--:|--:|"
print(head)
print(rule)
worst = None
for line in open(rows):
    name, entries, calls, total = line.split()
    per_entry = int(total) / (int(calls) * int(entries))
    row = f"| {name} | {entries} | {calls} | {int(total)} | {per_entry:.3f} |"
    if against:
        if name in before:
            change = 100.0 * (per_entry / before[name] - 1.0)
            row += f" {before[name]:.3f} | {change:+.2f} % |"
            if worst is None or change > worst[1]:
                worst = (name, change)
        else:
            row += " – | – |"
    print(row)
if against and worst:
    print(f"\nLargest rise: {worst[0]}, {worst[1]:+.2f} %")
PY
exit "$failed"
