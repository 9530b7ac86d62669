#!/usr/bin/env bash
# Installs what is missing and runs every check from scratch:
#   1. the hardening checks (scripts/hardening.sh): the whole suite under
#      AddressSanitizer and UndefinedBehaviorSanitizer, and each plug-in's
#      fuzz target for a bounded time (COLLJAC_SKIP_HARDENING=1 skips them);
#   2. everything built in build/ (the plug-ins for the stand-in host and for
#      GNU Octave) and every test, soak and memcheck included.
# The closing line is ctest's summary of step 2.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build test
bash octave/install-deps.sh
if [ "${COLLJAC_SKIP_HARDENING:-0}" != 1 ]; then
  bash scripts/hardening.sh
fi
echo "== the whole suite: configure, build, test (build/)"
rm -rf build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLLJAC_BUILD_OCTAVE=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
