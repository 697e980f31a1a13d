#!/usr/bin/env bash
# Runs the accessibility tests on a real screen and a real bus: a private X server, a D-Bus
# session and the accessibility bus, all ended with the tests.
# usage: run.sh LUCEBOX LUCEBOX_CLI SOURCE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb openbox wmctrl xdotool dbus-run-session gnome-keyring-daemon mosquitto mosquitto_passwd \
  /usr/bin/python3 "$launcher"; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' || { echo "python3-pyatspi is missing: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
# -noreset: otherwise the server resets, turning connections away for a moment, each time its last
# client leaves; the bus launcher connects only to set its address on the screen and goes.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# A real window on that screen, whatever platform the caller's environment names, managed by a
# window manager as on a desktop (maximising is the window manager's).
export QT_QPA_PLATFORM=xcb
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.05; done

# Qt's bridge talks to the accessibility bus whether or not a screen reader has asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The desktop's keyring runs in the session, unlocked as after logging in, its files in the
# test's folder; the Fleet window keeps the broker's password in it.
export LUCEBOX_TEST_KEYRING="$work/keyring"
mkdir -m 700 "$LUCEBOX_TEST_KEYRING"
dbus-run-session -- bash -c '
  "$0" --launch-immediately &
  bus=$!
  printf test-login | HOME=$LUCEBOX_TEST_KEYRING XDG_DATA_HOME=$LUCEBOX_TEST_KEYRING \
    XDG_RUNTIME_DIR=$LUCEBOX_TEST_KEYRING gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$LUCEBOX_TEST_KEYRING/daemon.log" 2>&1 &
  keyring=$!
  status=0
  /usr/bin/python3 "$1/test_atspi.py" "${@:2}" || status=$?
  /usr/bin/python3 "$1/test_fleet_atspi.py" "${@:2}" || status=$?
  kill $bus $keyring 2>/dev/null || true
  exit $status
' "$launcher" "$here" "$@" 2> >(grep -v "Failed to set fd limit\|Activating service\|Successfully activated\|SpiRegistry daemon" >&2)
