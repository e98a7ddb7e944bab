#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the application need.
set -euo pipefail
PACKAGES=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev
  qt6-base-dev qt6-tools-dev libqt6opengl6-dev libgl-dev libqt6uitools6 libqt6dbus6
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libavdevice-dev
  ffmpeg
  dbus-daemon
  xvfb xdotool imagemagick
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
