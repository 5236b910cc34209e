#!/usr/bin/env bash
# Installs everything the engine, its tests and its benchmarks need, with apt-get.
# Quick when all is present: it asks dpkg first and only calls apt-get for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ccache pkg-config git python3 zip unzip
  googletest libgtest-dev libgmock-dev
  libsdl2-dev libgl-dev libgl1-mesa-dri libglx-mesa0 mesa-utils
  xvfb xauth x11-apps imagemagick pngcheck
  liblua5.4-dev libogg-dev libvorbis-dev zlib1g-dev libdeflate-dev libzip-dev
  libstb-dev libfluidsynth-dev fluidsynth fonts-dejavu-core
  libmpg123-dev libflac-dev libmp3lame-dev lame xdotool
  freedoom freedm fluid-soundfont-gm adplug-utils adplay openmpt123 sidplayfp
  zdbsp wadc ninja-build ffmpeg mpg123 twolame
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
