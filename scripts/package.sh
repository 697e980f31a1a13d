#!/usr/bin/env bash
# Builds the Debian packages (lucebox, lucebox-cli, lucebox-agent, lucebox-display and
# lucebox-common, VERSION_ARCH.deb each) into packages/ of the project's root from the build in
# build/ (made or brought up to date here), and prints that folder's path.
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
rm -f build/lucebox*.deb
(cd build && cpack -G DEB >cpack.log 2>&1) || { cat build/cpack.log >&2; exit 1; }
rm -rf packages
mkdir -p packages
mv build/lucebox*.deb packages/
echo "$PWD/packages"
