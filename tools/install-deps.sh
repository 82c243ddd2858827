#!/usr/bin/env bash
# Installs what the build, the tests and the window need and is not on the machine yet.
# Debian 12; runs apt-get as root, through sudo otherwise.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache mold make git openssl
  libboost1.81-dev libboost-json1.81-dev libssl-dev libsqlite3-dev libbrotli-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libqrencode-dev libzxing-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core libxtst-dev unicode-data fonts-noto-color-emoji dbus-daemon
  librsvg2-bin dpkg-dev file desktop-file-utils appstream help2man
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# Node.js may come from Debian or from another packaging of it; either will do.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Web side: exactly what package-lock.json pins, installed again only when the lock changed.
cd "$(dirname "$0")/../web"
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s package-lock.json node_modules/.lock-installed; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.lock-installed
fi
