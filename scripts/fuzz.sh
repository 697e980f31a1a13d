#!/usr/bin/env bash
# Runs every libFuzzer target (built with the sanitizers in build-san/ by scripts/sanitize.sh)
# for SECONDS seconds each (default 20) on its seed corpus in fuzz/corpus/. New inputs the runs
# find are kept in build-san/corpus/, so a later run goes on from there; a crash is kept as
# build-san/crash-* and fails the script.
#   scripts/fuzz.sh            short run of every target (the test command's)
#   scripts/fuzz.sh 3600       one hour each
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-20}"
# Short runs start from a fixed seed so that CI is repeatable; longer ones explore with a new seed
# each time unless FUZZ_SEED is given.
if [ "$SECONDS_EACH" -le 60 ]; then SEED="${FUZZ_SEED:-1}"; else SEED="${FUZZ_SEED:-0}"; fi
[ -d build-san ] || bash scripts/sanitize.sh --build
cmake --build build-san --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  target=${name#fuzz_}
  mkdir -p "build-san/corpus/$target" "fuzz/corpus/$target"
  echo "fuzzing $target for ${SECONDS_EACH}s"
  "build-san/bin/$name" -max_total_time="$SECONDS_EACH" -seed="$SEED" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix=build-san/crash- -print_final_stats=1 "build-san/corpus/$target" "fuzz/corpus/$target" 2>&1 |
    grep -E "stat::number_of_executed_units|stat::peak_rss|ERROR|crash-|Done" || true
  if ls build-san/crash-* >/dev/null 2>&1; then
    echo "a fuzz target found a crash: $(ls build-san/crash-*)" >&2
    exit 1
  fi
done
