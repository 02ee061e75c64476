#!/usr/bin/env bash
# Builds and runs every test: a normal build, one under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the engine's tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
}

status=0
echo "== sanitizer build (ASan + UBSan)"
build build/asan -DSONAFEX_SANITIZE=ON
(cd build/asan && ctest -j "$jobs" --timeout 300 --output-on-failure) || status=1

echo "== thread sanitizer build (COM runtime, engine and the segment-parallel encoder)"
build build/tsan -DSONAFEX_TSAN=ON -DSONAFEX_BUILD_GUI=OFF
(cd build/tsan && ctest -j "$jobs" --timeout 300 --output-on-failure -L tsan) || status=1

echo "== fuzzing (libFuzzer with clang, a bounded time per target)"
bash fuzz/run.sh 15 "$PWD/build/fuzz" || status=1

echo "== normal build"
build build/normal
(cd build/normal && ctest -j "$jobs" --timeout 300 --output-on-failure) || status=1

exit $status
