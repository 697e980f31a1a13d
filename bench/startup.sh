#!/usr/bin/env bash
# Builds the programs and prints the start-up ratios (bench/startup.py says what each measures).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
python3 bench/startup.py "$@"
