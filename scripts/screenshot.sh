#!/usr/bin/env bash
# Takes the README's picture, docs/screenshot.png, again: the main dialog framed by a window
# manager in the middle of an encode, its title bar reading the progress. The picture is the one
# that the launch test takes while it drives the built program on a virtual X display.
#
#   scripts/screenshot.sh [BUILD_DIR]    (build/normal by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}
bash scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target sonafex gui_launch_tests >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
SONAFEX_SCREENSHOT_OUT="$out/screenshot.png" "$build/tests/gui/gui_launch_tests" \
  --gtest_filter=LaunchTest.AnEncodeShowsItsPercentageInTheWindowManagersTitleBar
# A skipped test (a tool missing) passes without a picture.
[ -s "$out/screenshot.png" ] || { echo "screenshot: the test took no picture" >&2; exit 1; }
install -m 644 "$out/screenshot.png" docs/screenshot.png
echo "screenshot: docs/screenshot.png ($(identify -format '%w x %h' docs/screenshot.png), $(stat -c %s docs/screenshot.png) bytes)"
