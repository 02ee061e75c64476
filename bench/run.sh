#!/usr/bin/env bash
# Speed, memory and start-up of Sonafex against ffmpeg, lame and sox, and against the encoders'
# own cost. Builds the project in Release mode in build/bench, makes its inputs with sox in a
# temporary folder, prints a Markdown report and writes it to bench/results/latest.md.
#
#   bench/run.sh [--quick] [--codecs NAME,NAME...]
#
#   --quick   1-minute inputs (6 minutes for the memory check) and 3 runs a pair, for a first look
#   --codecs  only these rows of the codec table (names as in the first column: MP3,PCM,...)
#
# Tools: cmake, hyperfine, sox, ffmpeg, ffprobe, lame, jq, GNU time (/usr/bin/time); Xvfb for the
# dialog's start-up (skipped without it). scripts/setup.sh installs them.
#
# Every timing is a median of hyperfine runs; the two sides of a pair alternate run by run after
# one warm-up run each, so a change in the machine's load falls on both alike.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# make_input, codec_rows, find_format
. "$root/bench/common.sh"
build="$root/build/bench"
results="$root/bench/results"

quick=0
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --codecs) only=",$2,"; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ $quick -eq 1 ]; then
  short=60; long=360; runs=3
else
  short=600; long=3600; runs=5
fi

say() { echo "bench: $*" >&2; }

for tool in cmake hyperfine sox ffmpeg ffprobe lame jq; do
  command -v "$tool" >/dev/null || { say "$tool is missing (scripts/setup.sh installs it)"; exit 1; }
done
[ -x /usr/bin/time ] || { say "GNU time (/usr/bin/time) is missing (Debian package 'time')"; exit 1; }

# ---------------------------------------------------------------- build
say "building (Release) in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSONAFEX_BUILD_GUI=ON >/dev/null
available=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
has_target() { grep -qx "$1" <<<"$available"; }
targets=(sonafex-cli encoder_floor)
for t in minimal_qt_dialog window_wait sonafex; do has_target "$t" && targets+=("$t"); done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
cli="$build/cli/sonafex-cli"
floor="$build/bench/encoder_floor"
dialog=$(find "$build/app" -maxdepth 2 -type f -name sonafex -perm -u+x 2>/dev/null | head -1 || true)

work=$(mktemp -d "${TMPDIR:-/tmp}/sonafex-bench.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- inputs
say "making inputs in $work"
in44="$work/in44.wav"; in48="$work/in48.wav"; inlong="$work/inlong.wav"
make_input "$short" 44100 16 "$in44"
make_input "$short" 48000 24 "$in48"
sox "$in44" "$inlong" repeat $((long / short - 1))
minutes() { awk -v s="$1" 'BEGIN{printf "%g", s/60}'; }

# ---------------------------------------------------------------- helpers
# Times the commands (each one string) and prints their medians in seconds. The commands
# alternate: one warm-up run of each, then rounds in which each runs once (A B A B ...), so
# that a change in the machine's load falls on both sides alike. hyperfine takes each round.
# The medians of the CPU time (user + system) of the same runs go to $work/cpu.
medians() {
  local json="$work/hf.json" all="$work/hf_all.json" cpu="$work/hf_cpu.json" round
  echo '[]' >"$all"; echo '[]' >"$cpu"
  for ((round = 0; round < runs; round++)); do
    local warm=(); [ $round -eq 0 ] && warm=(--warmup 1)
    hyperfine -N --style none "${warm[@]}" --runs 1 --export-json "$json" "$@" >/dev/null 2>&1 || return 1
    jq -s '.[0] + [[.[1].results[].times[0]]]' "$all" "$json" >"$all.new" && mv "$all.new" "$all"
    jq -s '.[0] + [[.[1].results[] | .user + .system]]' "$cpu" "$json" >"$cpu.new" && mv "$cpu.new" "$cpu"
  done
  # rounds x commands -> the median of each column
  local median='transpose | map(sort | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end) | map(tostring) | join(" ")'
  jq -r "$median" "$cpu" >"$work/cpu"
  jq -r "$median" "$all"
}
# Peak resident set in MiB of one run of the command.
peak_mib() {
  /usr/bin/time -f %M -o "$work/rss" "$@" </dev/null >/dev/null 2>&1 || { echo "failed"; return; }
  awk '{printf "%.1f", $1/1024}' "$work/rss"
}
fmt_s() { awk -v v="$1" 'BEGIN{ if (v == "") print "–"; else if (v < 0.1) printf "%.1f ms", v*1000; else printf "%.3f s", v }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a == "" || b == "" || b == 0) print "–"; else printf "%.2f", a/b }'; }
meets() { awk -v r="$1" -v t="$2" 'BEGIN{ if (r == "–") print "–"; else print (r <= t ? "yes" : "**no**") }'; }
q() { printf '%q' "$1"; }

catalog="$work/catalog.json"
"$cli" --list --json >"$catalog"
selected() { [ -z "$only" ] || [[ "$only" == *",$1,"* ]]; }

# ---------------------------------------------------------------- machine
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
cores=$(nproc)
debian=$(cat /etc/debian_version 2>/dev/null || echo "?")
ffver=$(ffmpeg -hide_banner -version | sed -n '1s/ffmpeg version \([^ ]*\).*/\1/p')
lamever=$(lame --version | sed -n '1s/.*version \([0-9.]*\).*/\1/p')
soxver=$(sox --version | sed 's/.*v//')
load=$(cut -d' ' -f1-3 /proc/loadavg)
when=$(date -u '+%Y-%m-%d %H:%M UTC')

report="$work/report.md"
{
  echo "Measured $when on $cpu, $cores cores, Debian $debian; FFmpeg $ffver, LAME $lamever, SoX $soxver."
  echo "Release build; load average at the start $load. Inputs made with sox: $(minutes "$short")-minute"
  echo "44.1 kHz 16-bit stereo and 48 kHz 24-bit stereo, $(minutes "$long")-minute 44.1 kHz for memory."
  echo "Medians of $runs runs after one warm-up run; the two sides of each pair alternate run by run (hyperfine)."
  [ $quick -eq 1 ] && echo "**Quick run**: short inputs, few runs; use the full run for the published numbers."
  echo
} >"$report"

# ---------------------------------------------------------------- encoding speed
rows="$work/rows.tsv"; : >"$rows"
prepare_rows() {  # rate input tag(44|48)
  local rate=$1 input=$2 tag=$3
  while IFS='|' read -r name ftag ch r avg bits enc opts soxenc; do
    selected "$name" || continue
    local found; found=$(find_format "$((ftag))" "$ch" "$r" "$avg" "$bits")
    if [ -z "$found" ]; then say "$name: no format $ch ch $r Hz in the catalogue"; continue; fi
    IFS=$'\t' read -r ci fx label block <<<"$found"
    opts=${opts//BLOCK/$block}
    printf '%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s\n' "$tag" "$name" "$ci" "$fx" "$label" "$ch" "$r" "$enc" \
      "$opts" "$soxenc" "$input" >>"$rows"
  done < <(codec_rows "$rate")
}
prepare_rows 44100 "$in44" 44
# The 24-bit input through the codecs that take 48 kHz stereo at their usual rates.
only_saved=$only; [ -z "$only" ] && only=",PCM,MP3,AC-3,AAC,"
prepare_rows 48000 "$in48" 48
only=$only_saved

# The encoder's floor for one row, libavcodec alone and through the encoder core, in seconds:
# "floor core", medians of three repetitions in one process.
floor_case() {  # input case
  "$floor" --input="$1" "$2" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null | jq -r '
    [.benchmarks[] | select(.aggregate_name == "median") | {(.run_name | split("/")[0]): (.real_time / 1000)}]
    | add | "\(.floor) \(.core)"'
}

# Reading the input (cat to /dev/null) and writing an output of each encode's size from memory
# (dd from /dev/zero, 64 KiB writes, replacing the last copy like the encoders replace theirs).
# cp is no yardstick here: it copies inside the kernel (copy_file_range).
say "file read and write costs, process start"
read -r read44 read48 start <<<"$(medians "cat $(q "$in44")" "cat $(q "$in48")" "$(q "$cli") --version")"

speed="$work/speed.md"; peers="$work/peers.md"; speed48="$work/speed48.md"
{
  echo "| codec | format | sonafex-cli | ffmpeg | ratio (≤ 1.00) | floor | core | files | sonafex / (floor + files) (≤ 1.05) | sonafex / (floor + files + start) | CPU sonafex / ffmpeg |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
} >"$speed"
cp "$speed" "$speed48"
{
  echo "| codec | peer | sonafex-cli | peer | ratio (≤ 1.00) |"
  echo "|---|---|---|---|---|"
} >"$peers"
failures=()
while IFS='|' read -r -u 3 tag name ci fx label ch r enc opts soxenc input; do
  out_s="$work/out_s.wav"; out_f="$work/out_f.wav"
  sfx="$(q "$cli") $(q "$input") $(q "$out_s") --codec $ci --format $fx"
  ff="ffmpeg -hide_banner -loglevel error -y -i $(q "$input") -c:a $enc -ar $r -ac $ch $opts -f wav $(q "$out_f")"
  say "$name ($label, $tag kHz input): sonafex-cli vs ffmpeg"
  if ! eval "$sfx" </dev/null >/dev/null 2>&1; then
    say "$name: sonafex-cli failed"; failures+=("$name ($tag kHz)")
    echo "| $name | $label | failed | | | | | | | | |" >>"$([ "$tag" = 44 ] && echo "$speed" || echo "$speed48")"
    continue
  fi
  # The floor just before and just after the pair, averaged, so that a change in the machine's
  # load while the pair runs falls on the floor as well.
  fcase="--case=${tag}_${name// /_}:$ci:$fx"
  read -r f1 k1 <<<"$(floor_case "$input" "$fcase")"
  read -r t_s t_f <<<"$(medians "$sfx" "$ff")"
  read -r c_s c_f <"$work/cpu"
  read -r f2 k2 <<<"$(floor_case "$input" "$fcase")"
  t_floor=$(awk -v a="$f1" -v b="$f2" 'BEGIN{ if (a == "" || b == "" || a == "null" || b == "null") print ""; else print (a+b)/2}')
  t_core=$(awk -v a="$k1" -v b="$k2" 'BEGIN{ if (a == "" || b == "" || a == "null" || b == "null") print ""; else print (a+b)/2}')
  t_write=$(medians "dd if=/dev/zero of=$(q "$work/copy.wav") bs=64k count=$(stat -c %s "$out_s") iflag=count_bytes status=none")
  [ "$tag" = 44 ] && t_read=$read44 || t_read=$read48
  t_io=$(awk -v a="$t_read" -v b="$t_write" 'BEGIN{print a+b}')
  floor_io=$(awk -v a="$t_floor" -v b="$t_io" 'BEGIN{ if (a == "") print ""; else print a+b}')
  r_ff=$(ratio "$t_s" "$t_f"); r_floor=$(ratio "$t_s" "$floor_io")
  r_start=$(ratio "$t_s" "$(awk -v a="$floor_io" -v b="$start" 'BEGIN{ if (a == "") print ""; else print a+b}')")
  echo "| $name | $label | $(fmt_s "$t_s") | $(fmt_s "$t_f") | $r_ff $(meets "$r_ff" 1.00) | $(fmt_s "$t_floor") |" \
       "$(fmt_s "$t_core") | $(fmt_s "$t_io") | $r_floor $(meets "$r_floor" 1.05) | $r_start |" \
       "$(fmt_s "$c_s") / $(fmt_s "$c_f") |" \
       >>"$([ "$tag" = 44 ] && echo "$speed" || echo "$speed48")"
  [ "$tag" = 44 ] || continue
  # The codec's other command-line encoders.
  peer_cmds=()
  if [ "$name" = MP3 ]; then
    peer_cmds+=("lame --quiet -b 128 $(q "$input") $(q "$work/out_l.mp3")")
    peer_cmds+=("lame --quiet -b 128 --noreplaygain $(q "$input") $(q "$work/out_l.mp3")")
  fi
  if [ -n "$soxenc" ]; then
    peer_cmds+=("sox $(q "$input") -r $r -c $ch -e $soxenc $(q "$work/out_x.wav")")
  fi
  for peer in "${peer_cmds[@]}"; do
    say "$name: sonafex-cli vs ${peer%% *}"
    read -r p_s p_p <<<"$(medians "$sfx" "$peer")"
    peer_label=$(sed -e "s|$(q "$input")|IN|" -e "s| [^ ]*$| OUT|" <<<"$peer")
    r_p=$(ratio "$p_s" "$p_p")
    echo "| $name | \`$peer_label\` | $(fmt_s "$p_s") | $(fmt_s "$p_p") | $r_p $(meets "$r_p" 1.00) |" >>"$peers"
  done
done 3<"$rows"

{
  echo "### Encoding speed, $(minutes "$short")-minute 44.1 kHz 16-bit stereo input"
  echo
  echo "Wall time of one encode. *floor*: the same samples through the same libavcodec encoder with the"
  echo "same settings, in memory, no graph and no files (\`encoder_floor\`); *core*: the same through the"
  echo "program's encoder core alone; *files*: reading the input (\`cat IN\`) plus writing an output of the"
  echo "encode's size (\`dd\` from /dev/zero in 64 KiB blocks). *start*: \`sonafex-cli --version\`, $(fmt_s "$start"),"
  echo "which is almost all the dynamic loading of libavcodec and the libraries it needs; any program"
  echo "that links libavcodec pays it, ffmpeg included, and the floor, timed inside one process, does not."
  echo "*CPU*: user plus system time, which exceeds the wall time where the codec encodes segments in parallel."
  echo
  cat "$speed"
  echo
  echo "### Against lame and sox"
  echo
  cat "$peers"
  echo
  echo "### Encoding speed, $(minutes "$short")-minute 48 kHz 24-bit stereo input"
  echo
  cat "$speed48"
  echo
} >>"$report"

# ---------------------------------------------------------------- memory
# Peak resident set of one encode of the short and of the long input, for each side. The long
# input goes through one codec of each kind (PCM-like, ADPCM, a block codec, the two main lossy
# encoders) to keep the run short; the others show only the short input.
long_memory=",PCM,IMA ADPCM,GSM,MP3,AC-3,AAC,"
say "peak memory"
{
  echo "### Peak memory (maximum resident set, MiB)"
  echo
  echo "| codec | sonafex-cli $(minutes "$short") min | sonafex-cli $(minutes "$long") min | growth (≤ 5 %) | ffmpeg $(minutes "$short") min | ffmpeg $(minutes "$long") min | sonafex / ffmpeg (< 1) |"
  echo "|---|---|---|---|---|---|---|"
} >>"$report"
while IFS='|' read -r -u 3 tag name ci fx label ch r enc opts soxenc input; do
  [ "$tag" = 44 ] || continue
  ff_args=(-hide_banner -loglevel error -y -c:a "$enc" -ar "$r" -ac "$ch")
  # shellcheck disable=SC2206
  [ -n "$opts" ] && ff_args+=($opts)
  inputs=("$in44"); [[ "$long_memory" == *",$name,"* ]] && inputs+=("$inlong")
  m=("–" "–" "–" "–")
  for i in "${!inputs[@]}"; do
    m[i]=$(peak_mib "$cli" "${inputs[i]}" "$work/m_s.wav" --codec "$ci" --format "$fx")
    m[i+2]=$(peak_mib ffmpeg -i "${inputs[i]}" "${ff_args[@]}" -f wav "$work/m_f.wav")
  done
  growth=$(awk -v a="${m[0]}" -v b="${m[1]}" 'BEGIN{ if (a+0 == 0 || b+0 == 0) print "–"; else { g=(b-a)/a*100; printf "%+.1f %% %s", g, (g <= 5 ? "yes" : "**no**") } }')
  rel=$(ratio "${m[1]}" "${m[3]}"); [ "${m[1]}" = "–" ] && rel=$(ratio "${m[0]}" "${m[2]}")
  echo "| $name | ${m[0]} | ${m[1]} | $growth | ${m[2]} | ${m[3]} | $rel $(awk -v r="$rel" 'BEGIN{ if (r == "–") print ""; else print (r < 1 ? "yes" : "**no**") }') |" >>"$report"
done 3<"$rows"
echo >>"$report"

# ---------------------------------------------------------------- start-up
say "start-up"
read -r t_list t_enc <<<"$(runs=20 medians "$(q "$cli") --list" "ffmpeg -hide_banner -encoders")"
r_list=$(ratio "$t_list" "$t_enc")
qt_libs=$(ldd "$cli" | awk '/libQt/ {print $1}' | tr '\n' ' ')
{
  echo "### Start-up"
  echo
  echo "| what | sonafex | yardstick | ratio | target met |"
  echo "|---|---|---|---|---|"
  echo "| \`sonafex-cli --list\` vs \`ffmpeg -hide_banner -encoders\` | $(fmt_s "$t_list") | $(fmt_s "$t_enc") | $r_list | $(meets "$r_list" 1.00) |"
} >>"$report"

# The dialog: time from the start of the process to its first mapped top-level window, on an
# Xvfb display without a window manager, measured from outside by window_wait (it watches the
# root window for MapNotify, then ends the program). Neither program has a hook for this.
dialog_note=""
if [ -z "$dialog" ]; then
  dialog_note="the dialog program is not built yet"
elif ! has_target window_wait || ! has_target minimal_qt_dialog; then
  dialog_note="window_wait or minimal_qt_dialog could not be built"
elif ! command -v Xvfb >/dev/null; then
  dialog_note="Xvfb is not installed"
else
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
  wait_window() { "$build/bench/window_wait" --timeout=30 "$@" 2>>"$work/win_titles" || echo ""; }
  : >"$work/win_min"; : >"$work/win_app"; : >"$work/win_titles"
  wait_window "$build/bench/minimal_qt_dialog" >/dev/null; wait_window "$dialog" >/dev/null  # warm-up
  titles=$(sed -n 's/^window_wait: first window //p' "$work/win_titles" | head -2 | tr '\n' ' ')
  for _ in $(seq 15); do
    wait_window "$build/bench/minimal_qt_dialog" >>"$work/win_min"
    wait_window "$dialog" >>"$work/win_app"
  done
  med() { sort -n "$1" | awk 'NF {v[n++]=$1} END { if (n == 0) print ""; else print (n % 2 ? v[(n-1)/2] : (v[n/2-1]+v[n/2])/2)/1000 }'; }
  t_min=$(med "$work/win_min"); t_app=$(med "$work/win_app")
  r_win=$(ratio "$t_app" "$t_min")
  echo "| dialog \`sonafex\` to its first window vs \`minimal_qt_dialog\` (Xvfb, 15 alternating runs; windows $titles) | $(fmt_s "$t_app") | $(fmt_s "$t_min") | $r_win | $(meets "$r_win" 1.20) |" >>"$report"
  kill "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
fi
{
  [ -n "$dialog_note" ] && echo "| dialog to its first window | – | – | – | not measured: $dialog_note |"
  echo
  if [ -z "$qt_libs" ]; then
    echo "\`sonafex-cli\` links no Qt library (ldd)."
  else
    echo "\`sonafex-cli\` links Qt: $qt_libs(ldd) — it should not."
  fi
  [ ${#failures[@]} -gt 0 ] && echo && echo "sonafex-cli failed on: ${failures[*]}."
} >>"$report"

mkdir -p "$results"
cp "$report" "$results/latest.md"
cat "$report"
say "written to bench/results/latest.md"
