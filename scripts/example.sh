#!/usr/bin/env bash
# Installs what is missing, builds from scratch in build/ and runs the
# example: cyclemat on the Hopf cycle, checked against central differences.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
rm -rf build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLLJAC_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target cyclemat_check
build/examples/cyclemat_check
