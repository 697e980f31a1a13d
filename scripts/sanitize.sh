#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-san/
# (the programs, the test suites and the libFuzzer targets share the instrumented core), and
# runs the whole CTest suite there: any report of either sanitizer fails it.
#   scripts/sanitize.sh            build and test
#   scripts/sanitize.sh --build    build only (scripts/fuzz.sh uses it)
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang-14 CXX=clang++-14 cmake -G Ninja -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUCEBOX_TESTS=ON -DLUCEBOX_BENCH=OFF -DLUCEBOX_FUZZ=ON -DLUCEBOX_WERROR=ON -DLUCEBOX_MANPAGES=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
cmake --build build-san --parallel "$(nproc)"
[ "${1:-}" = "--build" ] && exit 0

export QT_QPA_PLATFORM=offscreen
# Leaks are reported too, except those of the system libraries listed (with reasons) in the
# suppressions file; the programs the tests start run under the same options.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
(cd build-san && ctest --output-on-failure --timeout 600 -j "$(nproc)")
