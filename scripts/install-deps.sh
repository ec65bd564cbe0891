#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the programs need.
# Idempotent: asks dpkg what is already there and calls apt-get only for the rest.
set -euo pipefail

PACKAGES=(
  # build
  build-essential g++ cmake ninja-build ccache pkg-config make git
  # tests and measurements
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang libclang-rt-14-dev
  # zlib: raw deflate for the hand-made archives of the updater's tests
  zlib1g-dev
  # platform layer, data stores and engine
  libpugixml-dev libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libasio-dev
  libpcre2-dev libxml2-dev libarchive-dev
  # media
  libfaad-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  portaudio19-dev libasound2-dev
  # user interface
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  qt6-svg-dev libgl-dev fonts-noto-cjk
  # the X server's reports of covered windows
  libxcb1-dev
  # animated pictures (written for the tests and the demo; Qt only reads GIF)
  libgif-dev
  # screenshots and headless runs (xdotool: the measurement's click on a mic's zoom button)
  xvfb xauth xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
