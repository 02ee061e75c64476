#!/usr/bin/env bash
# Speed-up of the segment-parallel codecs over their serial twins and over ffmpeg, on this
# machine's cores and with the workers limited to 2, 4 and 8, with peak memory; the serial
# encode against 2 workers on 2 cores (taskset), as on a two-core machine; and the peak memory
# of AAC (all cores) on a 60-minute source. Builds parallel_bench in Release mode in
# build/bench-parallel, makes a 10-minute 44.1 kHz stereo source with sox in a temporary folder
# and prints Markdown tables.
#
#   bench/parallel.sh [--seconds N] [--runs N]
#
# Each time is the median of N rounds (default 3); a round runs every side of a row once. The
# serial twin of an "all cores" codec is its serial catalogue entry (MP3 with LAME's bit
# reservoir on); of the others, the same codec with one worker. GSM and G.723.1 encode serially
# whatever the workers (their joins are not the serial encode's): their rows show how far that
# is from ffmpeg.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench-parallel"
source "$root/bench/common.sh"
seconds=600
runs=3
read_length_options parallel 15 "$@"
require_tools parallel cmake sox ffmpeg taskset

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSONAFEX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target parallel_bench >/dev/null
bench="$build/bench/parallel_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonafex-parallel.XXXXXX")
trap 'rm -rf "$work"' EXIT
src="$work/source.wav"
# Music-like: a chord with tremolo, pink noise underneath.
sox -n -r 44100 -c 2 -b 16 "$src" synth "$seconds" pluck 220 pluck 330 pluck 440 pinknoise \
  tremolo 3 60 remix 1,2 2,3 gain -n -3 2>/dev/null


# One run of each side -> "seconds peak_kib".
ours_once() { "$bench" "$src" "$1" "$2" "$3" "$work/out.raw" | cut -d' ' -f1,2; }
theirs_once() {
  { /usr/bin/time -f '%e %M' ffmpeg -v error -y -threads 1 -i "$src" "$@" >/dev/null; } 2>&1 | tail -1
}

cores=$(nproc)
# name | parallel codec index | serial twin index | format | ffmpeg arguments
rows=(
  "MP3 128k (all cores)|13|7|17|-c:a libmp3lame -b:a 128k $work/ff.mp3"
  "AAC 128k (all cores)|14|12|6|-c:a aac -b:a 128k $work/ff.aac"
  "AC-3 192k|11|11|3|-c:a ac3 -b:a 192k $work/ff.ac3"
  "IMA ADPCM|1|1|7|-c:a adpcm_ima_wav $work/ff.wav"
  "MS ADPCM|2|2|7|-c:a adpcm_ms $work/ff.wav"
  "MP2 192k|8|8|14|-c:a libtwolame -b:a 192k $work/ff.mp2"
  "WMA 1 128k|9|9|5|-c:a wmav1 -b:a 128k -f wav $work/ff.wav"
  "WMA 2 128k|10|10|9|-c:a wmav2 -b:a 128k -f wav $work/ff.wav"
  "GSM 6.10 44 kHz mono (serial)|5|5|3|-c:a libgsm_ms -ar 44100 -ac 1 -strict -1 -f wav $work/ff.wav"
  "G.723.1 8 kHz (serial)|6|6|0|-c:a g723_1 -ar 8000 -ac 1 -b:a 6300 -f wav $work/ff.wav"
)
# The two-core table: serial and 2 workers, both pinned to two cores.
pair=$(( cores > 3 ? 2 : 0 ))-$(( cores > 3 ? 3 : 1 ))
two_core=()

echo "## Segment-parallel encoding, ${seconds} s of 44.1 kHz stereo, ${cores} cores"
echo
echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| codec | serial twin s | ffmpeg s | workers | s | x serial | x ffmpeg | peak MiB (serial / parallel / ffmpeg) |"
echo "|---|---|---|---|---|---|---|---|"
for row in "${rows[@]}"; do
  IFS='|' read -r name par ser fmt args <<<"$row"
  counts=()
  for w in 2 4 8 "$cores"; do
    [ "$w" -le "$cores" ] && [[ " ${counts[*]} " != *" $w "* ]] && counts+=("$w")
  done
  # Round by round, every side once (serial twin, ffmpeg, each worker count), so that a change
  # in the machine's load falls on all of them alike; medians of the rounds.
  declare -A times=() mem=()
  for _ in $(seq "$runs"); do
    # shellcheck disable=SC2086
    for side in serial ffmpeg "${counts[@]}" pinned1 pinned2; do
      case "$side" in
        serial) out=$(ours_once "$ser" "$fmt" 1) ;;
        ffmpeg) out=$(theirs_once $args) ;;
        pinned1) out=$(taskset -c "$pair" "$bench" "$src" "$ser" "$fmt" 1 "$work/out.raw" | cut -d' ' -f1,2) ;;
        pinned2) out=$(taskset -c "$pair" "$bench" "$src" "$par" "$fmt" 2 "$work/out.raw" | cut -d' ' -f1,2) ;;
        *) out=$(ours_once "$par" "$fmt" "$side") ;;
      esac
      times[$side]+="${out%% *} "
      mem[$side]=${out##* }
    done
  done
  med() { tr ' ' '\n' <<<"${times[$1]}" | sed '/^$/d' | median; }
  st=$(med serial); ft=$(med ffmpeg)
  two_core+=("$(awk -v n="$name" -v a="$(med pinned1)" -v b="$(med pinned2)" 'BEGIN {
    printf "| %s | %.2f | %.2f | %.2f |", n, a, b, a / b }')")
  for w in "${counts[@]}"; do
    pt=$(med "$w")
    awk -v n="$name" -v st="$st" -v ft="$ft" -v w="$w" -v pt="$pt" -v sm="${mem[serial]}" -v pm="${mem[$w]}" \
        -v fm="${mem[ffmpeg]}" 'BEGIN {
      printf "| %s | %.2f | %.2f | %d | %.2f | %.2f | %.2f | %.0f / %.0f / %.0f |\n",
        n, st, ft, w, pt, st / pt, ft / pt, sm / 1024, pm / 1024, fm / 1024 }'
  done
  unset times mem
done

echo
echo "## Serial against 2 workers, both on 2 cores (taskset -c $pair)"
echo
echo "| codec | serial s | 2 workers s | x serial |"
echo "|---|---|---|---|"
printf '%s\n' "${two_core[@]}"

# AAC (all cores) holds the most input in flight: its peak memory on a 60-minute source.
long="$work/long.wav"
sox "$src" "$long" repeat $(( (3600 + seconds - 1) / seconds - 1 )) trim 0 3600
echo
echo "## AAC 128k (all cores), peak memory on 3600 s"
echo
echo "| workers | s | peak MiB |"
echo "|---|---|---|"
for w in 2 4 8 "$cores"; do
  [ "$w" -le "$cores" ] || continue
  read -r t m _ < <("$bench" "$long" 14 6 "$w" "$work/out.raw")
  awk -v w="$w" -v t="$t" -v m="$m" 'BEGIN { printf "| %d | %.2f | %.0f |\n", w, t, m / 1024 }'
done
