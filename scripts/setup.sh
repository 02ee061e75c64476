#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Sonafex need.
# Quiet and idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  # the layout check of the sources (.clang-format)
  clang-format
  # fuzz/: libFuzzer and the sanitizers' runtimes
  clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev
  qt6-base-dev
  # the codecs; libavformat also finds streams for the decoders and the demultiplexer
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  # the tests' independent decoders and players, and the benchmarks' references and tools
  ffmpeg sox libsox-fmt-all lame mplayer hyperfine time jq valgrind libxcb1-dev
  # sonafex-cli on several machines: the README's recipe and its test
  parallel
  # the program on a virtual X display, photographed, under a window manager that draws its
  # title bar, and driven by synthetic keystrokes
  xvfb xauth x11-utils imagemagick openbox xdotool
  # the installation's checks and the Debian package
  desktop-file-utils appstream dpkg-dev file lintian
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
