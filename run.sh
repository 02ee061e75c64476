#!/usr/bin/env bash
# Builds Sonafex and starts it, saying what it does on the way.
set -euo pipefail
cd "$(dirname "$0")"
echo "run.sh: checking the Debian packages the build needs..."
bash scripts/setup.sh
echo "run.sh: configuring the build in build/normal..."
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "run.sh: building the dialog program (the first build takes a few minutes, later ones seconds)..."
# The build's percentage on one line; its warnings and errors still reach the terminal.
cmake --build build/normal -j "$(nproc)" --target sonafex |
  awk 'match($0, /^\[ *[0-9]+%\]/) { printf "\r  %s", substr($0, RSTART, RLENGTH); fflush() } END { print "" }'
echo "run.sh: starting build/normal/app/sonafex"
exec build/normal/app/sonafex "$@"
