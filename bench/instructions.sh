#!/usr/bin/env bash
# The program's own cost in CPU instructions, which a busy machine cannot disturb: for one
# typical format of every codec (the rows of bench/run.sh), the user-space instructions of a
# whole `sonafex-cli` encode against the same encode's floor (encoder_floor's direct encode:
# the same samples through the same libavcodec encoder with the same settings, in memory) and
# against `sonafex-cli --version` (starting up: loading libavcodec and its libraries). Counted
# by valgrind's callgrind, every run on its own core. Builds in build/bench-instructions
# (Release), makes a music-like input with sox in a temporary folder and prints a Markdown table.
#
#   bench/instructions.sh [--seconds N] [--codecs NAME,NAME...]
#
# Instructions are not time (a cache miss costs more than an add, and the kernel's reading and
# writing of the files is not counted), but the same binaries on the same input give the same
# count on any load: where wall times swing by tens of percent between runs, this shows what
# the graph, the parser, the converter and the writers add to the encoder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# make_input, codec_rows, find_format
. "$root/bench/common.sh"
build="$root/build/bench-instructions"
seconds=60
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --codecs) only=",$2,"; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "instructions: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
for tool in cmake sox valgrind jq; do
  command -v "$tool" >/dev/null || { echo "instructions: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSONAFEX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target sonafex-cli encoder_floor >/dev/null
cli="$build/cli/sonafex-cli"
floor="$build/bench/encoder_floor"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonafex-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
input="$work/in.wav"
make_input "$seconds" 44100 16 "$input"
catalog="$work/catalog.json"
"$cli" --list --json >"$catalog"

# One script per callgrind run, NAME.sh, whose valgrind report goes to NAME.err.
mkdir "$work/jobs"
job() {
  local name=$1; shift
  { printf '%q ' "$@"; printf '>%q 2>%q\n' "$work/$name.out" "$work/$name.err"; } >"$work/jobs/$name.sh"
}
callgrind=(valgrind --tool=callgrind --callgrind-out-file=/dev/null)

job start "${callgrind[@]}" "$cli" --version
names=()
while IFS='|' read -r name ftag ch r avg bits _; do
  [ -z "$only" ] || [[ "$only" == *",$name,"* ]] || continue
  found=$(find_format "$((ftag))" "$ch" "$r" "$avg" "$bits")
  [ -n "$found" ] || { echo "instructions: $name: no format $ch ch $r Hz in the catalogue" >&2; continue; }
  IFS=$'\t' read -r ci fx label _ <<<"$found"
  id=${name//[^A-Za-z0-9]/_}
  names+=("$name|$id|$label")
  job "cli_$id" "${callgrind[@]}" "$cli" "$input" "$work/out_$id.wav" --codec "$ci" --format "$fx"
  # Only the direct encode counts: not the file's loading, nor the benchmark library.
  job "floor_$id" "${callgrind[@]}" --toggle-collect='*EncodeDirect*' "$floor" --input="$input" \
    --case="$id:$ci:$fx" --benchmark_filter='^floor/'
done < <(codec_rows 44100)

# Each run is single-threaded under valgrind: one per core at a time.
find "$work/jobs" -name '*.sh' -print0 | xargs -0 -P "$(nproc)" -n 1 bash || true

count() { sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/$1.err" 2>/dev/null | tail -1; }
mega() { awk -v v="$1" 'BEGIN{ if (v == "") print "–"; else printf "%.1f", v / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a == "" || b == "" || b == 0) print "–"; else printf "%.3f", a / b }'; }
start=$(count start)

echo "## Instructions, ${seconds} s of 44.1 kHz 16-bit stereo"
echo
echo "Millions of user-space instructions (callgrind). *start*: \`sonafex-cli --version\`, $(mega "$start")."
echo "*floor*: the encoder alone, in memory. The segment-parallel codecs (IMA and MS ADPCM, AC-3)"
echo "also encode each segment's pre-roll in \`sonafex-cli\`, which the serial floor does not."
echo
echo "| codec | format | sonafex-cli | floor | (sonafex-cli - start) / floor (≤ 1.05) | sonafex-cli / floor |"
echo "|---|---|---|---|---|---|"
for row in "${names[@]}"; do
  IFS='|' read -r name id label <<<"$row"
  c=$(count "cli_$id"); f=$(count "floor_$id")
  own=$(awk -v c="$c" -v s="$start" 'BEGIN{ if (c == "" || s == "") print ""; else print c - s }')
  r=$(ratio "$own" "$f")
  met=$(awk -v r="$r" 'BEGIN{ if (r == "–") print "–"; else print (r <= 1.05 ? "yes" : "**no**") }')
  echo "| $name | $label | $(mega "$c") | $(mega "$f") | $r $met | $(ratio "$c" "$f") |"
done
