#!/usr/bin/env bash
# Builds the programs and the Debian packages for arm64 with Debian's own cross toolchain and
# arm64 libraries (build-arm64/, the packages into packages/ beside the amd64 ones), checks the
# packages, and runs the agent's and the command line's end-to-end tests with the arm64 programs
# under qemu-user-static: the test runner, the simulated signs and the broker are this machine's,
# the agent and lucebox-cli on the same pseudo-terminals are arm64. Needs the packages
# scripts/setup.sh installs on amd64; without them it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
for p in crossbuild-essential-arm64 qemu-user-static qt6-base-dev:arm64 \
  libmosquitto-dev:arm64 libudev-dev:arm64 libfontconfig-dev:arm64 qtkeychain-qt6-dev:arm64; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "arm64: $p is not installed (bash scripts/setup.sh installs it): the arm64 build is skipped"
    exit 0
  fi
done
[ -x build/bin/lucebox_tests ] || { echo "arm64: the tests run from build/ (bash scripts/build.sh first)" >&2; exit 1; }

# The build runs what it made (the manual's writer, help2man on --help) under qemu.
cmake -G Ninja -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUCEBOX_TESTS=OFF -DLUCEBOX_BENCH=OFF \
  -DLUCEBOX_WERROR="${LUCEBOX_WERROR:-OFF}" >/dev/null
cmake --build build-arm64 --parallel "$(nproc)"
rm -f build-arm64/lucebox*.deb
(cd build-arm64 && cpack -G DEB >cpack.log 2>&1) || { cat build-arm64/cpack.log >&2; exit 1; }
mkdir -p packages
mv -f build-arm64/lucebox*_arm64.deb packages/
rm -f build-arm64/lucebox*.deb

failed=0
for deb in packages/*_arm64.deb; do
  [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || { echo "FAILED - $deb is not for arm64"; failed=1; }
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  if grep -qE '^[EW]: ' <<<"$report"; then
    echo "FAILED - lintian on $deb"
    echo "$report"
    failed=1
  fi
  printf 'arm64: %s %s KiB\n' "$(basename "$deb")" "$(($(stat -c %s "$deb") / 1024))"
done
if dpkg-deb -f packages/lucebox-agent_*_arm64.deb Depends | grep -q libqt6widgets6; then
  echo "FAILED - the arm64 agent depends on the widgets"
  failed=1
fi

# The arm64 programs as the tests start them. Without binfmt_misc (a container) an arm64 program
# cannot start another one itself, so the agent's renderer is started through qemu by a script
# beside the agent.
qemu=$PWD/build-arm64/qemu
mkdir -p "$qemu"
cp build-arm64/bin/lucebox-agent "$qemu/"
printf '#!/bin/sh\nexec qemu-aarch64-static "%s" "$@"\n' "$PWD/build-arm64/bin/lucebox-agent-renderer" >"$qemu/lucebox-agent-renderer"
printf '#!/bin/sh\nexec qemu-aarch64-static "%s" "$@"\n' "$qemu/lucebox-agent" >"$qemu/run-agent"
printf '#!/bin/sh\nexec qemu-aarch64-static "%s" "$@"\n' "$PWD/build-arm64/bin/lucebox-cli" >"$qemu/run-cli"
chmod +x "$qemu/lucebox-agent-renderer" "$qemu/run-agent" "$qemu/run-cli"
"$qemu/run-cli" --version
"$qemu/run-agent" --version

# The agent's and the command line's end-to-end tests. Left out: the one that has the agent draw
# a text, because qemu-user refuses the clone() with CLONE_PIDFD that Qt starts the renderer with
# (EINVAL), which a real arm64 kernel takes.
tests='AgentTest.*:AgentHostileTest.*:FleetConvergesTest.*:FleetResilienceTest.*'
tests+=':CliTransferTest.*:CliProjectTest.*:CliContentTest.*:ScheduleCliTest.*'
tests+='-AgentTest.WithPasswordsAndAccessRulesTheSiteGetsItsImageAndAWrongPasswordIsSaid'
start=$(date +%s)
QT_QPA_PLATFORM=offscreen LUCEBOX_TEST_AGENT=$qemu/run-agent LUCEBOX_TEST_CLI=$qemu/run-cli \
  build/bin/lucebox_tests --gtest_filter="$tests" --gtest_brief=1 || failed=1
echo "arm64: the end-to-end tests under qemu took $(($(date +%s) - start)) s"
[ "$failed" -eq 0 ]
