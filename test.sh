#!/usr/bin/env bash
# Builds and runs every test: a normal build, one under AddressSanitizer and
# UndefinedBehaviorSanitizer, the engine's tests under ThreadSanitizer, and the fuzz targets.
#
#   ./test.sh          every stage
#   ./test.sh STAGE    one stage: asan, tsan, fuzz or normal
set -euo pipefail
cd "$(dirname "$0")"

stages=(asan tsan fuzz normal)
if [ $# -gt 1 ] || { [ $# -eq 1 ] && [[ ! " ${stages[*]} " =~ " $1 " ]]; }; then
  echo "usage: ./test.sh [$(IFS='|'; echo "${stages[*]}")]" >&2
  exit 2
fi
[ $# -eq 1 ] && stages=("$1")
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Line tables are all the debug information that the sanitizers' reports need, at a fraction of
# full debug information's build time.
build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" >/dev/null
}

asan() {
  echo "== sanitizer build (ASan + UBSan)"
  build build/asan -DSONAFEX_SANITIZE=ON &&
    (cd build/asan && ctest -j "$jobs" --timeout 300 --output-on-failure)
}

tsan() {
  echo "== thread sanitizer build (COM runtime, engine and the segment-parallel encoder)"
  build build/tsan -DSONAFEX_TSAN=ON -DSONAFEX_BUILD_GUI=OFF &&
    (cd build/tsan && ctest -j "$jobs" --timeout 300 --output-on-failure -L tsan)
}

fuzz() {
  echo "== fuzzing (libFuzzer with clang, a bounded time per target)"
  bash fuzz/run.sh 15 "$PWD/build/fuzz"
}

normal() {
  echo "== normal build"
  build build/normal &&
    (cd build/normal && ctest -j "$jobs" --timeout 300 --output-on-failure)
}

# A stage that fails (to build or in a test) fails the run; the other stages still run.
status=0
for stage in "${stages[@]}"; do
  "$stage" || status=1
done

exit $status
