#!/usr/bin/env bash
# A source that is not a WAV file: FLAC through the demultiplexer and the decoder.
#   1. FLAC to MP3 (128 kbps stereo 44.1 kHz) with sonafex-cli against
#      `ffmpeg -i in.flac -c:a libmp3lame -b:a 128k -f wav out.wav`, measured in the same run,
#      alternating, as the ratio of the medians of wall-clock time (target: at most 1.05).
#   2. Peak memory (GNU time's maximum resident set) of the same conversion of a 60-minute FLAC
#      source against a 10-minute one (target: within 10 %).
#
#   bench/sources.sh [rounds, default 5] [build dir, default build/bench]
# Tools: cmake, sox, ffmpeg, jq, GNU time (/usr/bin/time).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
rounds="${1:-5}"
build="${2:-$root/build/bench}"
source "$here/common.sh"

build_release_cli "$build"
cli="$build/cli/sonafex-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

catalog="$work/catalog.json"
"$cli" --list --json >"$catalog"
IFS=$'\t' read -r mp3codec mp3format _ _ < <(find_format $((0x55)) 2 44100 16000 0)

for minutes in 10 60; do
  make_input $((minutes * 60)) 44100 16 "$work/in.wav"
  ffmpeg -v error -y -i "$work/in.wav" -c:a flac "$work/in$minutes.flac"
  rm -f "$work/in.wav"
done

# Wall-clock seconds and peak KiB of one command.
measure() { /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1; cat "$work/time"; }

ours=() theirs=()
for ((i = 0; i < rounds; ++i)); do
  ours+=("$(measure "$cli" "$work/in10.flac" "$work/ours.wav" --codec "$mp3codec" --format "$mp3format" | cut -d' ' -f1)")
  theirs+=("$(measure ffmpeg -v error -y -i "$work/in10.flac" -c:a libmp3lame -b:a 128k -f wav "$work/theirs.wav" | cut -d' ' -f1)")
done
o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
printf 'FLAC to MP3, 10 minutes: sonafex-cli %.2f s, ffmpeg %.2f s, ratio %.3f\n' "$o" "$t" "$(echo "$o / $t" | bc -l)"

m10=$(measure "$cli" "$work/in10.flac" "$work/ours.wav" --codec "$mp3codec" --format "$mp3format" | cut -d' ' -f2)
m60=$(measure "$cli" "$work/in60.flac" "$work/ours.wav" --codec "$mp3codec" --format "$mp3format" | cut -d' ' -f2)
printf 'Peak memory, FLAC to MP3: 10 minutes %d MiB, 60 minutes %d MiB, ratio %.3f\n' \
  $((m10 / 1024)) $((m60 / 1024)) "$(echo "$m60 / $m10" | bc -l)"
