#!/usr/bin/env bash
# Builds colljac_bench (Release, in build-bench) and runs it: every plug-in
# and size, five rounds each, reporting medians; then writes the tables.
#   bash bench/run.sh                                # the full run (about 8 minutes)
#   bash bench/run.sh --benchmark_filter='cyclemat/10x100x4/'   # one plug-in and size
# Extra arguments go to the benchmark binary. Results: build-bench/results/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${COLLJAC_BENCH_BUILD:-$root/build-bench}
results=$build/results
# Google Benchmark, Eigen (setFromTriplets) and python3 (the tables), from Debian's packages if missing.
bash "$root/scripts/install-deps.sh" build bench >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCOLLJAC_BUILD_BENCH=ON \
  -DCOLLJAC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target colljac_bench >/dev/null
mkdir -p "$results"
# The code measured: the commit, and whether the plug-ins' sources differ from it.
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
git -C "$root" diff --quiet HEAD -- core host plugins 2>/dev/null || commit="$commit+uncommitted"
"$build/bench/colljac_bench" --benchmark_context=commit="$commit" \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 \
  --benchmark_out="$results/colljac_bench.json" --benchmark_out_format=json "$@"
python3 "$root/bench/summarize.py" "$results/colljac_bench.json" >"$results/tables.md"
echo "tables: $results/tables.md"
