#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and play.
# Idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libbenchmark-dev
  zlib1g-dev libfontconfig1-dev libfreetype-dev libpng-dev libjpeg62-turbo-dev
  fonts-vlgothic
  libsdl2-dev xvfb xauth xdotool x11-utils
  libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libvorbis-dev sox libsox-fmt-base espeak-ng
  liblua5.1-0-dev
  python3 python3-fonttools
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
