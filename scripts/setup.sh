#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Lucebox needs.
# Idempotent: packages already present are not fetched again. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6svg6 libudev-dev
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring libsecret-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-translations-l10n
  clang-14 libclang-rt-14-dev clang-format
  fonts-dejavu-core fonts-wqy-microhei fonts-wqy-zenhei fonts-unifont xfonts-wqy xfonts-efont-unicode
  ser2net
  libmosquitto-dev mosquitto openssl
  python3 python3-pyatspi at-spi2-core dbus
  xvfb xauth x11-utils xdg-utils openbox wmctrl xdotool
  help2man librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream bash-completion man-db
)

# The arm64 build (scripts/arm64.sh): Debian's cross toolchain, the arm64 libraries beside this
# machine's (multiarch), and qemu-user-static to run the arm64 programs in the tests. On an arm64
# machine itself none of this is needed.
ARM64_PACKAGES=(
  crossbuild-essential-arm64 qemu-user-static
  qt6-base-dev:arm64 libmosquitto-dev:arm64 libudev-dev:arm64 libfontconfig-dev:arm64
  qtkeychain-qt6-dev:arm64
)
if [ "$(dpkg --print-architecture)" = amd64 ] && [ "${LUCEBOX_NO_ARM64:-}" != 1 ]; then
  PACKAGES+=("${ARM64_PACKAGES[@]}")
fi

# Taking the screenshots of docs/ needs a few more (scripts/screenshots.sh asks for them).
if [ "${1:-}" = "--docs" ]; then
  PACKAGES+=(imagemagick x11-apps xdotool qt6ct)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
# The arm64 libraries come from the same archive, as a second architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
