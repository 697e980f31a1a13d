#!/usr/bin/env bash
# Takes the screenshots of docs/ in real windows on a virtual X display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --docs
bash scripts/build.sh
export DISPLAY=:97
export XDG_RUNTIME_DIR="$(mktemp -d)"
Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $SIM $XVFB 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
sleep 1

# The simulated sign in its window, after a download of the example project.
build/bin/lucebox-display --display-name "Demo sign" --width 120 > "$XDG_RUNTIME_DIR/sim.out" &
SIM=$!
sleep 1
PORT=$(grep -o '/dev/pts/[0-9]*' "$XDG_RUNTIME_DIR/sim.out")
build/bin/lucebox-cli download examples/welcome.zt4 --port "$PORT"
sleep 2.5
WINDOW=$(xdotool search --name "Demo sign" | head -n 1)
import -window "$WINDOW" docs/simulator-window.png
echo "wrote docs/simulator-window.png"
