#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (fuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each on its seed corpus for a bounded time. Exits non-zero on a finding.
#
#   fuzz/run.sh [seconds per target, default 20] [build dir, default build/fuzz]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-20}"
build="${2:-$root/build/fuzz}"

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

status=0
for target in wave_parser; do
  corpus="$build/corpus/$target"       # grows while fuzzing; the committed seeds stay as they are
  mkdir -p "$corpus" "$build/findings/$target"
  echo "== $target for ${seconds}s"
  if ! (cd "$build/findings/$target" &&
        "$build/${target}_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
          -dict="$here/wave.dict" -print_final_stats=1 "$corpus" "$here/corpus/$target"); then
    echo "finding in $target: see $build/findings/$target" >&2
    status=1
  fi
done
exit $status
