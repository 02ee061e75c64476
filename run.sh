#!/usr/bin/env bash
# Builds Sonafex and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j "$(nproc)" --target sonafex >/dev/null
exec build/normal/app/sonafex "$@"
