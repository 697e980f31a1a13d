#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers into build-fuzz/ and runs each
# for SECONDS seconds (default 20) on its seed corpus in fuzz/corpus/. New inputs that the
# runs find are kept in build-fuzz/corpus/, so a later run goes on from there.
#   scripts/fuzz.sh            short run of every target
#   scripts/fuzz.sh 3600       one hour each
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-20}"
# Short runs (the test command's) start from a fixed seed so that CI is repeatable; longer ones
# explore with a new seed each time unless FUZZ_SEED is given.
if [ "$SECONDS_EACH" -le 60 ]; then SEED="${FUZZ_SEED:-1}"; else SEED="${FUZZ_SEED:-0}"; fi
CC=clang-14 CXX=clang++-14 cmake -G Ninja -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUCEBOX_TESTS=OFF -DLUCEBOX_BENCH=OFF -DLUCEBOX_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_project fuzz_ini
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
for target in project ini; do
  mkdir -p "build-fuzz/corpus/$target"
  echo "fuzzing $target for ${SECONDS_EACH}s"
  "build-fuzz/bin/fuzz_$target" -max_total_time="$SECONDS_EACH" -seed="$SEED" -max_len=4096 -timeout=10 -artifact_prefix=build-fuzz/ -print_final_stats=0 \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" 2>&1 | tail -n 3
done
