#!/usr/bin/env bash
# Sets up the machine, builds the programs and starts the desktop program with a simulated sign
# attached. Without a screen it runs a short demonstration on the terminal instead: a simulated
# sign, a download of the example project into it, and what the sign then shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/bin/lucebox-display --display-name "Lucebox Display" >/dev/null &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true' EXIT
  build/bin/lucebox "$@"
  exit 0
fi

echo "No screen here: a demonstration on the terminal."
OUT=$(mktemp)
build/bin/lucebox-display --headless --display-name "Lucebox Demo" >"$OUT" &
SIM=$!
trap 'kill $SIM 2>/dev/null || true; rm -f "$OUT"' EXIT
for _ in $(seq 50); do grep -q 'registered as' "$OUT" && break; sleep 0.1; done
LINK=$(sed -n 's/^registered as //p' "$OUT")
build/bin/lucebox-cli download examples/welcome.zt4 --port "$LINK"
sleep 1
cat "$OUT"
