#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (fuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each on its seed corpus for a bounded time. Exits non-zero on a finding; exits 0
# with a note when clang or its fuzzer runtime is not installed.
#
#   fuzz/run.sh [seconds per target, default 20] [build dir, default build/fuzz]
#
# Targets (each with corpus/<target> and a dictionary):
#   wave_parser        the WAVE header parser over bytes in memory
#   wave_graph         a whole file through file source -> WAVE parser [-> audio decoder] -> null renderer
#   guid               UuidFromStringA against a reference check
#   wav_header_writer  the WAV destination filter's header finishing
#   demux              the demultiplexer's core (libavformat) over bytes in memory
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-20}"
build="${2:-$root/build/fuzz}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed, the fuzz targets are skipped"
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  echo "fuzz: clang has no libFuzzer runtime (libclang-rt-dev), the fuzz targets are skipped"
  exit 0
fi

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

dict_of() {
  case "$1" in
    wave_parser | wave_graph) echo "$here/wave.dict" ;;
    demux) echo "$here/demux.dict" ;;
    *) echo "$here/$1.dict" ;;
  esac
}

status=0
for target in wave_parser wave_graph guid wav_header_writer demux; do
  corpus="$build/corpus/$target"       # grows while fuzzing; the committed seeds stay as they are
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "== $target for ${seconds}s"
  if ! (cd "$findings" &&
        "$build/${target}_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
          -dict="$(dict_of "$target")" -print_final_stats=1 "$corpus" "$here/corpus/$target"); then
    echo "finding in $target: see $findings" >&2
    status=1
  fi
done
exit $status
