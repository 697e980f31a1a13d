#!/usr/bin/env bash
# Sets up the machine, builds the programs and starts the desktop program with a simulated sign
# attached. Without a screen it runs a short demonstration on the terminal instead: a simulated
# sign, a download of the example project into it, and what the sign then shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

# Waits until the simulator named in $OUT has registered its line (at most five seconds).
wait_registered() {
  for _ in $(seq 50); do grep -q 'registered as' "$OUT" && return 0; sleep 0.1; done
  echo "The simulated sign did not start; see $OUT." >&2
  return 1
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  OUT=$(mktemp)
  build/bin/lucebox-display --display-name "Lucebox Display" >"$OUT" &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true; rm -f "$OUT"' EXIT
  # Started only once the sign is there, so the first start offers it.
  wait_registered
  build/bin/lucebox "$@"
  exit 0
fi

echo "No screen here: a demonstration on the terminal."
OUT=$(mktemp)
build/bin/lucebox-display --headless --display-name "Lucebox Demo" >"$OUT" &
SIM=$!
trap 'kill $SIM 2>/dev/null || true; rm -f "$OUT"' EXIT
wait_registered
LINK=$(sed -n 's/^registered as //p' "$OUT")
build/bin/lucebox-cli download examples/welcome.zt4 --port "$LINK"
sleep 1
cat "$OUT"
