#!/usr/bin/env bash
# Follows one cyclemat call through the project's own code: builds cyclemat
# and examples/cyclemat_check (which calls it once through the stand-in host)
# with -finstrument-functions for the sources of the plug-in file only,
# records every function entry and exit with a small hook library, maps each
# function's address to its name and defining file with addr2line, and counts,
# from mexFunction's entry to its return:
#   functions   distinct functions entered (lambdas and inlined ones included:
#               the instrumentation is at the source level, before inlining);
#   files       distinct source files (a header and its .cpp are two files)
#               that define them;
#   switches    changes of file between consecutive functions in the order of
#               their first entry (each function read once, where it is first
#               needed), and, beside it, along the whole entry sequence (every
#               interval and point walked: it grows with the mesh).
# Only the plug-in file's functions from files under the project root count
# (not the C++ library's, the stand-in host's or the driver's).
#   bash scripts/call-trace.sh [<build folder>]     # default build-trace; -v lists the sequence
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
verbose=0
[ "${1:-}" = -v ] && { verbose=1; shift; }
build=$(realpath -m "${1:-$root/build-trace}")
jobs=${COLLJAC_JOBS:-6}
mkdir -p "$build/hook"

# The hook: each entry and exit as "> <file> <offset>" / "< <file> <offset>".
cat >"$build/hook/calltrace.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
static FILE* trace;
__attribute__((no_instrument_function)) static void put(char kind, void* function) {
    Dl_info info;
    if (!trace) {
        const char* path = getenv("COLLJAC_CALL_TRACE");
        trace = fopen(path ? path : "call-trace.txt", "w");
        if (!trace) abort();
    }
    if (dladdr(function, &info) && info.dli_fname)
        fprintf(trace, "%c %s %lx\n", kind, info.dli_fname,
                (unsigned long)((char*)function - (char*)info.dli_fbase));
}
__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* function, void* site) {
    (void)site;
    put('>', function);
}
__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void* function, void* site) {
    (void)site;
    put('<', function);
}
C
cc -O1 -fPIC -shared -Wl,-soname,libcolljac_calltrace.so -o "$build/hook/libcolljac_calltrace.so" \
  "$build/hook/calltrace.c" -ldl

# Instrumented: the plug-in's own sources (core/, host/, plugins/ and their
# headers); not the stand-in host, the driver, the tests' support or the system headers.
# COLLJAC_TRACE_AFTER_INLINING=1: clang's instrumentation after inlining, so
# only the functions that stay real calls in the optimised file are counted.
if [ "${COLLJAC_TRACE_AFTER_INLINING:-0}" = 1 ]; then
  compiler=clang++
  instrument="-finstrument-functions-after-inlining"
else
  compiler=g++
  instrument="-finstrument-functions -finstrument-functions-exclude-file-list=/usr/,/standin/,/tests/,/examples/"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLLJAC_BUILD_TESTS=OFF \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$instrument" >"$build/configure.log"
cmake --build "$build" -j"$jobs" --target cyclemat cyclemat_check >"$build/build.log"

trace=$build/call-trace.txt
rm -f "$trace"
# Preloaded: the C library's empty hooks would otherwise answer the plug-in's calls.
COLLJAC_CALL_TRACE=$trace LD_PRELOAD="$build/hook/libcolljac_calltrace.so" \
  "$build/examples/cyclemat_check" "$build/mex" >"$build/check.log"

python3 - "$trace" "$root" "$verbose" <<'PY'
import collections, os, subprocess, sys
trace, root, verbose = sys.argv[1], os.path.realpath(sys.argv[2]) + "/", sys.argv[3] == "1"
records = [line.split() for line in open(trace)]
modules = collections.defaultdict(set)
for kind, module, offset in records:
    modules[module].add(offset)

# Name and defining file of each function: the outermost frame addr2line
# reports at the function's first address (an inlined callee's line can sit there).
where = {}
for module, offsets in modules.items():
    offsets = sorted(offsets)
    out = subprocess.run(["addr2line", "-f", "-C", "-i", "-e", module] + ["0x" + o for o in offsets],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    # With -i each address gives one or more (name, file:line) pairs; a marker separates them.
    marked = subprocess.run(["addr2line", "-f", "-C", "-i", "-a", "-e", module] + ["0x" + o for o in offsets],
                            capture_output=True, text=True, check=True).stdout.splitlines()
    groups, current = [], None
    for line in marked:
        if line.startswith("0x") and all(c in "0123456789abcdefx" for c in line):
            current = []
            groups.append(current)
        else:
            current.append(line)
    for offset, group in zip(offsets, groups):
        name, location = group[-2], group[-1]
        path = os.path.realpath(location.rsplit(":", 1)[0]) if not location.startswith("??") else "??"
        where[(module, offset)] = (name, path)

# The entries from mexFunction's first entry to its return.
sequence, depth, inside = [], 0, False
for kind, module, offset in records:
    name, path = where[(module, offset)]
    if not inside:
        if kind == ">" and name == "mexFunction":
            inside, depth = True, 0
        else:
            continue
    depth += 1 if kind == ">" else -1
    if kind == ">" and module.endswith("/cyclemat.mexa64") and path.startswith(root):
        sequence.append((name, path[len(root):]))
    if depth == 0:
        break
if not sequence:
    sys.exit("no entry into mexFunction was recorded")

def switches(files):
    return sum(a != b for a, b in zip(files, files[1:]))

first, seen = [], set()
for entry in sequence:
    if entry not in seen:
        seen.add(entry)
        first.append(entry)
files_first = [f for _, f in first]
visits = collections.Counter(f for i, f in enumerate(files_first) if i == 0 or files_first[i - 1] != f)
stem = lambda f: os.path.splitext(f)[0]
print(f"functions: {len(first)}")
print(f"files: {len(set(files_first))} ({len(set(map(stem, files_first)))} counting a header and its .cpp as one)")
print(f"switches of file, in the order of first entry: {switches(files_first)}"
      f" ({switches([stem(f) for f in files_first])} counting a header and its .cpp as one)")
print(f"switches of file along all {len(sequence)} entries of the call: {switches([f for _, f in sequence])}")
print("files entered more than once (first-entry order): " +
      ", ".join(f"{f} {n}" for f, n in visits.most_common() if n > 1))
if verbose:
    for name, path in first:
        print(f"  {path}: {name}")
PY
