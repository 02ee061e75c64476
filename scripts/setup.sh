#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Sonafex need.
# Quiet and idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libgl-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  ffmpeg sox libsox-fmt-all lame hyperfine time jq valgrind libx11-dev libxcb1-dev
  xvfb xauth x11-utils imagemagick
  desktop-file-utils appstream dpkg-dev fakeroot file
  mplayer lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
