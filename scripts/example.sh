#!/usr/bin/env bash
# The main job. Installs what is missing, builds the plug-ins from scratch in
# build/ for GNU Octave, and runs the continuation example: the family of
# limit cycles of the Bautin normal form followed by the toolbox, its fold
# located, the fold curve in two parameters followed from it and compared
# with the parabola it lies on, and PNG pictures written to out/ (or the
# folder given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
bash octave/install-deps.sh
rm -rf build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLLJAC_BUILD_TESTS=OFF -DCOLLJAC_BUILD_OCTAVE=ON
cmake --build build -j"$(nproc)"
COLLJAC_OCTAVE_MEX="$PWD/build/octave/mex" octave-cli --no-gui --norc --no-history \
  examples/bautin_continuation.m "${1:-out}"
