#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the CTest suite, then a short
# run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
bash scripts/fuzz.sh 20
(cd build && ctest --output-on-failure --timeout 300 -j "$(nproc)")
