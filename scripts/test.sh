#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch in build/ (the
# plug-ins for the stand-in host and for GNU Octave) and runs every test.
# The closing line is ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash octave/install-deps.sh
rm -rf build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLLJAC_BUILD_OCTAVE=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
