#!/usr/bin/env bash
# How close each segment-parallel entry comes to what the machine allows. The floor of an entry
# is the CPU time of its encoder alone on one thread, in memory, no graph, no files
# (encoder_floor's floor/ case); the limit on n cores is floor / n, and "x limit" is our wall time over it (1.00: every
# core encoding all the time and nothing else). The entry runs through the encoder alone
# (parallel_bench: the file read in pieces, the output written) under taskset on the first 2, 4
# and 8 CPUs and on all of them, the workers left to the count of cores the process may use;
# its CPU (user and system) is given over the floor and over the serial encode's (one worker).
# Then, under taskset -c 0, every entry against its serial encode (one worker), which it must
# equal within 5 % at no more memory; the peak memory of AAC (all cores) on a stream six times
# as long; and whole sonafex-cli conversions against ffmpeg: PCM against ffmpeg writing the same
# WAV, a FLAC and an Ogg Vorbis source against the same WAV source (MP3 all cores, AC-3), a
# 96 kHz 24-bit FLAC to MP3 (all cores) against ffmpeg. Prints Markdown tables.
#
#   bench/floor.sh [--seconds N] [--runs N]
#
# Each figure is the median of N rounds (default 3); a round runs every side of a row once, so
# that a change in the machine's load falls on all of them alike. The load average is printed
# at the start and the end: on a loaded machine fewer cores are really there than taskset names.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench-parallel"
source "$root/bench/common.sh"
seconds=600
runs=3
read_length_options floor 18 "$@"
require_tools floor cmake sox ffmpeg taskset

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSONAFEX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j8 --target parallel_bench encoder_floor sonafex-cli >/dev/null
bench="$build/bench/parallel_bench"
floor="$build/bench/encoder_floor"
cli="$build/cli/sonafex-cli"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonafex-floor.XXXXXX")
trap 'rm -rf "$work"' EXIT
src="$work/source.wav"
make_input "$seconds" 44100 16 "$src" 2>/dev/null

# "wall cpu peak_kib" of one parallel_bench run (its own wall time and peak, GNU time's CPU): CPUS (a taskset list, or "all"), codec, format, workers.
ours() {
  local pin=()
  [ "$1" = all ] || pin=(taskset -c "$1")
  /usr/bin/time -f '%U %S' -o "$work/cpu" "${pin[@]}" "$bench" "$src" "$2" "$3" "$4" "$work/out.raw" >"$work/run"
  read -r w m _ <"$work/run"
  awk -v w="$w" -v m="$m" '{printf "%s %.3f %s\n", w, $1 + $2, m}' "$work/cpu"
}
# CPU seconds of the floor of one entry (encoder_floor's floor case, one thread): its CPU time,
# not its wall time, which a loaded machine stretches by the time slices others take.
floor_once() {
  "$floor" --input="$src" --case="E:$1:$2" --benchmark_filter='^floor/' --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"floor\// {u = $5; gsub(/"/, "", u); t = $4; if (u == "ms") t /= 1000; if (u == "us") t /= 1e6; print t}'
}
# Seconds of a whole command.
wall() { /usr/bin/time -f '%e' -o "$work/t" "$@" >/dev/null 2>&1; cat "$work/t"; }

cores=$(nproc)
counts=()
for n in 2 4 8 "$cores"; do
  [ "$n" -le "$cores" ] && [[ " ${counts[*]} " != *" $n "* ]] && counts+=("$n")
done
cpus_of() { [ "$1" -ge "$cores" ] && echo all || echo "0-$(($1 - 1))"; }

# name | codec index | format index
rows=(
  "MP3 128k (all cores)|13|17"
  "AAC 128k (all cores)|14|6"
  "AC-3 192k|11|3"
  "IMA ADPCM|1|7"
  "MS ADPCM|2|7"
  "MP2 192k|8|14"
  "WMA 1 128k|9|5"
  "WMA 2 128k|10|9"
)

echo "## Segment-parallel entries against their encoder's floor, ${seconds} s of 44.1 kHz stereo"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $cores cores ($(nproc --all) online); load average at the start: $(cut -d' ' -f1-3 /proc/loadavg). Medians of $runs rounds."
echo
echo "| entry | floor CPU s | cores | s | x limit (floor / cores) | CPU / floor | CPU / serial encode | peak MiB |"
echo "|---|---|---|---|---|---|---|---|"
pinned=()
aacfloor=1  # set by the AAC row
for row in "${rows[@]}"; do
  IFS='|' read -r name codec format <<<"$row"
  declare -A wall_of=() cpu_of=() mem_of=()
  fl=""
  for _ in $(seq "$runs"); do
    fl+="$(floor_once "$codec" "$format") "
    for n in "${counts[@]}" one serial; do
      case "$n" in
        one) out=$(ours 0 "$codec" "$format" 0) ;;      # taskset -c 0, workers as counted
        serial) out=$(ours 0 "$codec" "$format" 1) ;;   # taskset -c 0, the serial encode
        *) out=$(ours "$(cpus_of "$n")" "$codec" "$format" 0) ;;
      esac
      read -r w c m <<<"$out"
      wall_of[$n]+="$w "; cpu_of[$n]+="$c "; mem_of[$n]="$m"
    done
  done
  f=$(tr ' ' '\n' <<<"$fl" | median)
  [ "$codec" = 14 ] && aacfloor=$f
  s=$(tr ' ' '\n' <<<"${cpu_of[serial]}" | median)  # the serial encode's CPU (one worker)
  for n in "${counts[@]}"; do
    w=$(tr ' ' '\n' <<<"${wall_of[$n]}" | median); c=$(tr ' ' '\n' <<<"${cpu_of[$n]}" | median)
    awk -v nm="$name" -v f="$f" -v s="$s" -v n="$n" -v w="$w" -v c="$c" -v m="${mem_of[$n]}" 'BEGIN {
      printf "| %s | %.3f | %d | %.3f | %.2f | %.2f | %.2f | %.0f |\n", nm, f, n, w, w / (f / n), c / f, c / s, m / 1024 }'
  done
  pinned+=("$(awk -v nm="$name" -v a="$(tr ' ' '\n' <<<"${wall_of[one]}" | median)" \
    -v b="$(tr ' ' '\n' <<<"${wall_of[serial]}" | median)" -v ma="${mem_of[one]}" -v mb="${mem_of[serial]}" 'BEGIN {
    printf "| %s | %.3f | %.3f | %.3f | %.0f / %.0f |", nm, a, b, a / b, ma / 1024, mb / 1024 }')")
  unset wall_of cpu_of mem_of
done

echo
echo "## Under taskset -c 0: each entry as the program runs it against its serial encode (one worker)"
echo
echo "| entry | as run s | serial s | ratio (<= 1.05) | peak MiB (as run / serial) |"
echo "|---|---|---|---|---|"
printf '%s\n' "${pinned[@]}"

# AAC (all cores) on a long stream: its peak must not grow with the length.
long="$work/long.wav"
make_input $((seconds * 6)) 44100 16 "$long" 2>/dev/null
echo
echo "## AAC 128k (all cores), $((seconds * 6)) s of the same kind of source (one run each)"
echo
echo "| cores | s | CPU / floor of ${seconds} s x 6 | peak MiB |"
echo "|---|---|---|---|"
src_short="$src"
src="$long"
for n in "${counts[@]}"; do
  read -r w c m <<<"$(ours "$(cpus_of "$n")" 14 6 0)"
  awk -v n="$n" -v w="$w" -v c="$c" -v m="$m" -v f="$aacfloor" 'BEGIN { printf "| %d | %.3f | %.2f | %.0f |\n", n, w, c / (6 * f), m / 1024 }'
done
src="$src_short"
rm -f "$long"

# Whole conversions with sonafex-cli against ffmpeg, alternating.
mp3all=13 mp3format=17  # MP3 (all cores), Stereo - 44 kHz - 128 kbps, as in the rows above
ffmpeg -v error -y -i "$src" -c:a flac "$work/in.flac"
ffmpeg -v error -y -i "$src" -c:a libvorbis -q:a 5 "$work/in.ogg"
ac3=11 ac3format=3  # AC-3, 192 kbps stereo 44.1 kHz, as in the rows above
make_input "$seconds" 96000 24 "$work/hi.wav" 2>/dev/null
ffmpeg -v error -y -i "$work/hi.wav" -c:a flac "$work/hi.flac"
rm -f "$work/hi.wav"
declare -A t=()
for _ in $(seq "$runs"); do
  t[pcm]+="$(wall "$cli" "$src" "$work/o.wav" --codec 0 --format 17) "
  t[pcmff]+="$(wall ffmpeg -v error -y -i "$src" -c:a pcm_s16le "$work/f.wav") "
  t[wav]+="$(wall "$cli" "$src" "$work/o.wav" --codec "$mp3all" --format "$mp3format") "
  t[flac]+="$(wall "$cli" "$work/in.flac" "$work/o.wav" --codec "$mp3all" --format "$mp3format") "
  t[oggwav]+="$(wall "$cli" "$src" "$work/o.wav" --codec "$ac3" --format "$ac3format") "
  t[ogg]+="$(wall "$cli" "$work/in.ogg" "$work/o.wav" --codec "$ac3" --format "$ac3format") "
  t[oggff]+="$(wall ffmpeg -v error -y -i "$work/in.ogg" -c:a ac3 -b:a 192k -f wav "$work/f.wav") "
  t[hi]+="$(wall "$cli" "$work/hi.flac" "$work/o.wav" --codec "$mp3all" --format "$mp3format") "
  t[hiff]+="$(wall ffmpeg -v error -y -i "$work/hi.flac" -c:a libmp3lame -b:a 128k -ar 44100 -f wav "$work/f.wav") "
done
m() { tr ' ' '\n' <<<"${t[$1]}" | median; }
echo
echo "## Whole conversions (sonafex-cli, all cores)"
echo
echo "| conversion | sonafex-cli s | yardstick | yardstick s | ratio | target |"
echo "|---|---|---|---|---|---|"
awk -v a="$(m pcm)" -v b="$(m pcmff)" 'BEGIN { printf "| WAV to PCM 44.1 kHz stereo | %.3f | ffmpeg writing the same WAV | %.3f | %.2f | <= 0.85 |\n", a, b, a / b }'
awk -v a="$(m flac)" -v b="$(m wav)" 'BEGIN { printf "| FLAC to MP3 128k (all cores) | %.3f | the same source as WAV | %.3f | %.2f | <= 1.25 |\n", a, b, a / b }'
awk -v a="$(m ogg)" -v b="$(m oggwav)" 'BEGIN { printf "| Ogg Vorbis to AC-3 192k | %.3f | the same source as WAV | %.3f | %.2f | - |\n", a, b, a / b }'
awk -v a="$(m ogg)" -v b="$(m oggff)" 'BEGIN { printf "| Ogg Vorbis to AC-3 192k | %.3f | ffmpeg | %.3f | %.2f | - |\n", a, b, a / b }'
awk -v a="$(m hi)" -v b="$(m hiff)" 'BEGIN { printf "| 96 kHz 24-bit FLAC to MP3 128k (all cores) | %.3f | ffmpeg | %.3f | %.2f | <= 0.20 |\n", a, b, a / b }'
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
