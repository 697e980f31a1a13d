#!/usr/bin/env bash
# Takes the screenshots of docs/ in real windows on a virtual X display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --docs
bash scripts/build.sh
export DISPLAY=:97
export XDG_RUNTIME_DIR="$(mktemp -d)"
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -noreset >/dev/null 2>&1 &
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

# The main window with the example project, the simulated sign in its port list; in English and
# in Chinese (each with a settings file of its own).
for lang in en zh; do
  SETTINGS="$XDG_RUNTIME_DIR/Settings-$lang.ini"
  cp res/Settings.ini "$SETTINGS"
  if [ "$lang" = zh ]; then sed -i 's/^LANGUAGE_INDEX=0/LANGUAGE_INDEX=1/' "$SETTINGS"; fi
  sed -i "s|^SERIAL_PORT=0|SERIAL_PORT=$XDG_RUNTIME_DIR/lucebox/ports/Demo sign|" "$SETTINGS"
  build/bin/lucebox --settings "$SETTINGS" examples/welcome.zt4 &
  APP=$!
  sleep 3
  WINDOW=$(xdotool search --name "Lucebox v4.0.0.1" | head -n 1)
  OUT=docs/main-window.png
  if [ "$lang" = zh ]; then OUT=docs/main-window.zh.png; fi
  import -window "$WINDOW" "$OUT"
  kill $APP
  wait $APP 2>/dev/null || true
  echo "wrote $OUT"
done

# The main window under a dark desktop theme (qt6ct's "darker" colours, as a Linux desktop sets
# them): the program's own icons are drawn in the theme's text colour.
THEME="$XDG_RUNTIME_DIR/theme"
mkdir -p "$THEME/qt6ct"
cat > "$THEME/qt6ct/qt6ct.conf" <<'CONF'
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
icon_theme=hicolor
CONF
SETTINGS="$XDG_RUNTIME_DIR/Settings-dark.ini"
cp res/Settings.ini "$SETTINGS"
sed -i "s|^SERIAL_PORT=0|SERIAL_PORT=$XDG_RUNTIME_DIR/lucebox/ports/Demo sign|" "$SETTINGS"
XDG_CONFIG_HOME="$THEME" QT_QPA_PLATFORMTHEME=qt6ct build/bin/lucebox --settings "$SETTINGS" examples/welcome.zt4 &
APP=$!
sleep 3
WINDOW=$(xdotool search --name "Lucebox v4.0.0.1" | head -n 1)
import -window "$WINDOW" docs/main-window.dark.png
kill $APP
wait $APP 2>/dev/null || true
echo "wrote docs/main-window.dark.png"


# The Fleet window: a broker, an agent serving two simulated signs (one given the example), the
# window in English and in Chinese with the example open, connected to that broker.
FLEET="$XDG_RUNTIME_DIR/fleet"
mkdir -p "$FLEET"
printf 'listener 18883 127.0.0.1\nallow_anonymous true\npersistence false\n%s' "$([ "$(id -u)" = 0 ] && echo 'user root')" \
  > "$FLEET/mosquitto.conf"
mosquitto -c "$FLEET/mosquitto.conf" >/dev/null 2>&1 &
BROKER=$!
build/bin/lucebox-display --headless --no-register > "$FLEET/window.out" &
WIN=$!
build/bin/lucebox-display --headless --no-register > "$FLEET/door.out" &
DOOR=$!
sleep 1
cat > "$FLEET/agent.conf" <<CONF
broker = mqtt://127.0.0.1:18883
site = shop
state-dir = $FLEET/state
sign window = $(grep -o '/dev/pts/[0-9]*' "$FLEET/window.out")
sign door = $(grep -o '/dev/pts/[0-9]*' "$FLEET/door.out")
group front = window door
CONF
build/bin/lucebox-agent --settings res/Settings.ini --config "$FLEET/agent.conf" >/dev/null 2>&1 &
AGENT=$!
sleep 2
build/bin/lucebox-cli publish examples/welcome.zt4 --broker mqtt://127.0.0.1:18883 --to shop/door --wait 20
# A window manager, so that the main window can be made active for its menu's keys.
openbox --sm-disable >/dev/null 2>&1 &
WM=$!
sleep 1
for lang in en zh; do
  SETTINGS="$XDG_RUNTIME_DIR/Settings-fleet-$lang.ini"
  cp res/Settings.ini "$SETTINGS"
  if [ "$lang" = zh ]; then sed -i 's/^LANGUAGE_INDEX=0/LANGUAGE_INDEX=1/' "$SETTINGS"; fi
  XDG_CONFIG_HOME="$FLEET/config-$lang" build/bin/lucebox --settings "$SETTINGS" --broker mqtt://127.0.0.1:18883 \
    examples/welcome.zt4 &
  APP=$!
  sleep 3
  xdotool windowactivate --sync "$(xdotool search --name "Lucebox v4.0.0.1" | head -n 1)"
  xdotool key alt+f Down Down Down Down Down Return   # File > Fleet...
  sleep 3
  OUT=docs/fleet-window.png
  NAME=Fleet
  if [ "$lang" = zh ]; then OUT=docs/fleet-window.zh.png; NAME=显示屏群; fi
  import -window "$(xdotool search --name "^$NAME\$" | head -n 1)" "$OUT"
  kill $APP
  wait $APP 2>/dev/null || true
  echo "wrote $OUT"
done
kill $WM $AGENT $WIN $DOOR $BROKER 2>/dev/null || true
