#!/usr/bin/env bash
# A folder of 24 FLAC files of 20 to 50 s (44.1 kHz 16-bit stereo) to MP3 at 128 kbps, three ways,
# side by side in the same run, alternating round by round:
#   1. one `sonafex-cli -o DIR -q -c mp3 -b 128 FILES...` call (its default number of jobs);
#   2. `parallel -j$(nproc) ffmpeg -i {} -c:a libmp3lame -b:a 128k -f wav DIR/{/.}.wav ::: FILES`;
#   3. a serial loop of the same ffmpeg command.
# Wall-clock seconds (medians) and their ratios (targets: at most 1.0 against GNU parallel with
# ffmpeg, at most 0.15 against the serial loop), and the peak memory of one job (GNU time's
# maximum resident set of the largest process: a batch's children are single jobs) against a
# single sonafex-cli conversion of the longest file.
#
#   bench/batch.sh [rounds, default 3] [build dir, default build/bench]
# Tools: cmake, sox, ffmpeg, GNU parallel, GNU time (/usr/bin/time).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
rounds="${1:-3}"
build="${2:-$root/build/bench}"
source "$here/common.sh"

build_release_cli "$build"
cli="$build/cli/sonafex-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/flac"
for ((i = 0; i < 24; ++i)); do
  seconds=$((20 + (i * 13) % 31))
  make_input "$seconds" 44100 16 "$work/in.wav"
  ffmpeg -v error -y -i "$work/in.wav" -c:a flac "$work/flac/track$(printf %02d "$i").flac"
done
rm -f "$work/in.wav"
files=("$work"/flac/*.flac)
longest="$work/flac/track19.flac"  # 20 + (19 * 13) % 31 = 50 s

# Wall-clock seconds and peak KiB of one command line of the shell.
measure() { /usr/bin/time -f "%e %M" -o "$work/time" bash -c "$1" >/dev/null 2>&1; cat "$work/time"; }
q() { printf '%q' "$1"; }

ours_cmd="rm -rf $(q "$work/ours") && $(q "$cli") -o $(q "$work/ours") -q -c mp3 -b 128 $(q "$work")/flac/*.flac"
par_cmd="rm -rf $(q "$work/par") && mkdir $(q "$work/par") && parallel -j$(nproc) ffmpeg -v error -y -i {} \
-c:a libmp3lame -b:a 128k -f wav $(q "$work/par")/{/.}.wav ::: $(q "$work")/flac/*.flac"
serial_cmd="rm -rf $(q "$work/ser") && mkdir $(q "$work/ser") && for f in $(q "$work")/flac/*.flac; do \
ffmpeg -v error -y -i \"\$f\" -c:a libmp3lame -b:a 128k -f wav $(q "$work/ser")/\$(basename \"\$f\" .flac).wav; done"

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
ours=() par=() ser=() ours_mem=() par_mem=()
for ((r = 0; r < rounds; ++r)); do
  read -r t m <<<"$(measure "$ours_cmd")"
  ours+=("$t") ours_mem+=("$m")
  read -r t m <<<"$(measure "$par_cmd")"
  par+=("$t") par_mem+=("$m")
  read -r t _ <<<"$(measure "$serial_cmd")"
  ser+=("$t")
done
[ "$(ls "$work/ours" | wc -l)" = 24 ] || { echo "FAIL: sonafex-cli wrote $(ls "$work/ours" | wc -l) files"; exit 1; }
o=$(printf '%s\n' "${ours[@]}" | median)
p=$(printf '%s\n' "${par[@]}" | median)
s=$(printf '%s\n' "${ser[@]}" | median)
om=$(printf '%s\n' "${ours_mem[@]}" | median)
pm=$(printf '%s\n' "${par_mem[@]}" | median)
read -r _ single <<<"$(measure "$(q "$cli") $(q "$longest") $(q "$work/single.wav") -q -c mp3 -b 128")"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| sonafex-cli -o | parallel -j%d ffmpeg | serial ffmpeg loop | x parallel (<= 1.0) | x serial (<= 0.15) |\n' "$(nproc)"
printf '| %.2f s | %.2f s | %.2f s | %.2f | %.3f |\n' "$o" "$p" "$s" "$(echo "$o / $p" | bc -l)" "$(echo "$o / $s" | bc -l)"
printf 'peak memory of one job: batch %d MiB, one sonafex-cli of the longest file %d MiB, one ffmpeg under parallel %d MiB\n' \
  $((${om%.*} / 1024)) $((single / 1024)) $((${pm%.*} / 1024))
echo "rounds: sonafex ${ours[*]}; parallel ${par[*]}; serial ${ser[*]}"
