#!/usr/bin/env bash
# The compile time of every translation unit in a whole build from scratch,
# slowest first, from ninja's log; and how often the slowest source file is
# compiled in one run of scripts/test.sh (its build here, the sanitizer build
# and the fuzz build of scripts/hardening.sh, each configured to count its
# compile commands, not built).
#   bash scripts/compile-times.sh [<build folder>] [<rows>]
# The folder (default build-times) is made anew; one that this script did not
# make is refused. COLLJAC_JOBS compiles at a time (default 6). Times are wall
# times, so they grow with the machine's load: the load average is printed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-times}")
rows=${2:-12}
jobs=${COLLJAC_JOBS:-6}
marker=.made-by-compile-times
if [ -e "$build" ]; then
  [ -e "$build/$marker" ] || { echo "$build exists and was not made by this script" >&2; exit 2; }
  rm -rf "$build"
fi
mkdir -p "$build" && touch "$build/$marker"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLLJAC_BUILD_OCTAVE=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$build/configure.log"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $jobs compiles at a time"
start=$(date +%s)
cmake --build "$build" -j"$jobs" >"$build/build.log"
echo "whole build: $(( $(date +%s) - start )) s wall"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| seconds | object |"
echo "|--:|---|"
# .ninja_log: start ms, end ms, mtime, output, hash (one line per output).
awk -v root="$build/" 'NR > 1 && $4 ~ /\.o$/ { printf "| %.1f | %s |\n", ($2 - $1) / 1000, $4 }' \
  "$build/.ninja_log" | sort -t'|' -k2 -rn | head -n "$rows"

slowest=$(awk 'NR > 1 && $4 ~ /\.o$/ { print $2 - $1, $4 }' "$build/.ninja_log" | sort -rn | head -1 | cut -d' ' -f2)
# The slowest compile again, alone (this script running nothing beside it).
source=$(python3 - "$build/compile_commands.json" "$slowest" "$build/alone.txt" <<'PY'
import json, os, subprocess, sys, time
commands, output, alone = sys.argv[1:]
for c in json.load(open(commands)):
    if c.get("output", "").endswith(output) or output in c["command"]:
        start = time.monotonic()
        subprocess.run(c["command"], shell=True, cwd=c["directory"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        open(alone, "w").write(f"{time.monotonic() - start:.1f}")
        print(os.path.realpath(c["file"]))
        break
PY
)
count() {
  python3 - "$1" "$source" <<'PY'
import json, os, sys
commands, source = sys.argv[1:]
print(sum(os.path.realpath(c["file"]) == source for c in json.load(open(commands))))
PY
}
echo
echo "slowest source: ${source#"$root"/}, $(cat "$build/alone.txt") s compiled alone (load average $(cut -d' ' -f1 /proc/loadavg))"
echo "compiled in this build: $(count "$build/compile_commands.json") times"
total=$(count "$build/compile_commands.json")
for preset in asan fuzz; do
  dir="$build/preset-$preset"
  if cmake -S "$root" --preset "$preset" -B "$dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
       >"$dir.log" 2>&1; then
    n=$(count "$dir/compile_commands.json")
    echo "compiled in the $preset build: $n times"
    total=$((total + n))
  else
    echo "the $preset build did not configure here (see $dir.log)"
  fi
done
echo "compiled per run of scripts/test.sh: $total times"
