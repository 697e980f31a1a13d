#!/usr/bin/env bash
# Sets up the machine, then checks everything, fastest first: the layout of the code, the layering
# of its folders, the build with warnings as errors, the CTest suite, the Debian packages, the
# arm64 build with its end-to-end tests under qemu, the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format.sh --check
python3 scripts/check_layers.py
LUCEBOX_WERROR=ON bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure --timeout 300 -j "$(nproc)")
# The Debian package, built from that build and checked as a user's machine meets it.
bash tests/package/check_package.sh "$(bash scripts/package.sh | tail -n 1)" build
# The same programs and packages for arm64, their end-to-end tests under qemu-user-static.
LUCEBOX_WERROR=ON bash scripts/arm64.sh
bash scripts/sanitize.sh
bash scripts/fuzz.sh 20
