#!/usr/bin/env bash
# Builds the Debian package lucebox_VERSION_amd64.deb in the project's root from the build in
# build/ (made or brought up to date here), and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# An existing build is brought up to date as it was configured (the test command's, with warnings
# as errors); a fresh checkout is configured first.
if [ -f build/CMakeCache.txt ]; then
  cmake --build build --parallel "$(nproc)" >/dev/null
else
  bash scripts/build.sh >/dev/null
fi
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/lucebox_*_amd64.deb | head -n 1)
mv -f "$deb" .
echo "$PWD/$(basename "$deb")"
