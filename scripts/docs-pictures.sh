#!/usr/bin/env bash
# Draws the pictures of docs/ that come from the program's own code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cmake --build build --target lucebox-rendering-choice
QT_QPA_PLATFORM=offscreen build/bin/lucebox-rendering-choice docs/rendering-choice.png
