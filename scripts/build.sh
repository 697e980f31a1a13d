#!/usr/bin/env bash
# Configures and builds the project into build/ (Ninja, RelWithDebInfo). With LUCEBOX_WERROR=ON in
# the environment (the test command sets it) a warning in our code fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUCEBOX_WERROR="${LUCEBOX_WERROR:-OFF}" >/dev/null
cmake --build build --parallel "$(nproc)"
