# Sourced by the benchmark scripts: their input signal, the one typical format of every codec
# that they measure, and how to find it in the catalogue. find_format reads $catalog, the
# output of `sonafex-cli --list --json`.

# Music-like: two tones, a slow chirp over the whole piece and pink noise, with a tremolo, at
# 3 dB below full scale.
make_input() {  # seconds rate bits file
  sox -n -r "$2" -b "$3" -c 2 "$4" synth "$1" sine 220 sine 330 synth "$1" sine mix 100-8000 \
    synth "$1" pinknoise mix tremolo 2 30 gain -n -3
}

# "codec format label" of the first format with this tag, channels, rate and (if not 0) byte
# rate and bits.
find_format() {  # tag channels rate avgbytes bits
  jq -r --argjson t "$1" --argjson c "$2" --argjson r "$3" --argjson a "$4" --argjson b "$5" '
    [.[] | .index as $ci | .formats[]
     | select(.formatTag == $t and .channels == $c and .samplesPerSec == $r
              and ($a == 0 or .avgBytesPerSec == $a) and ($b == 0 or .bitsPerSample == $b))
     | "\($ci)\t\(.index)\t\(.label)\t\(.blockAlign)"] | first // empty' "$catalog"
}

# One row per codec: name, wFormatTag, channels, rate, byte rate (0 = any), bits (0 = any),
# the ffmpeg encoder and its options (BLOCK = the format's block size), the sox encoding.
codec_rows() {
  local r=$1
  cat <<EOF
PCM|1|2|$r|0|16|pcm_s16le||
IMA ADPCM|0x11|2|$r|0|0|adpcm_ima_wav|-block_size BLOCK|ima-adpcm
MS ADPCM|0x02|2|$r|0|0|adpcm_ms|-block_size BLOCK|ms-adpcm
A-law|0x06|2|$r|0|0|pcm_alaw||a-law
u-law|0x07|2|$r|0|0|pcm_mulaw||u-law
GSM|0x31|1|$r|0|0|libgsm_ms|-strict -1|gsm-full-rate
G.723.1|0x42|1|8000|0|0|g723_1|-b:a 6300|
MP3|0x55|2|$r|16000|0|libmp3lame|-b:a 128k|
MP2|0x50|2|$r|24000|0|libtwolame|-b:a 192k|
WMA 1|0x160|2|$r|16000|0|wmav1|-b:a 128k|
WMA 2|0x161|2|$r|16000|0|wmav2|-b:a 128k|
AC-3|0x2000|2|$r|24000|0|ac3|-b:a 192k|
AAC|0xFF|2|$r|16000|0|aac|-b:a 128k|
EOF
}

# --seconds N and --runs N of the segment-parallel benchmarks, into $seconds and $runs; --help
# prints the script's leading comment up to the given line.
read_length_options() {  # name help-last-line "$@"
  local name=$1 help=$2
  shift 2
  while [ $# -gt 0 ]; do
    case "$1" in
      --seconds) seconds=$2; shift ;;
      --runs) runs=$2; shift ;;
      -h|--help) sed -n "2,${help}p" "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
      *) echo "$name: unknown option $1" >&2; exit 2 ;;
    esac
    shift
  done
}

# Exits with a message when a tool, or GNU time, is missing.
require_tools() {  # name tool...
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
  done
  [ -x /usr/bin/time ] || { echo "$name: GNU time (/usr/bin/time) is missing" >&2; exit 1; }
}

# A Release build of sonafex-cli alone, in the given folder.
build_release_cli() {  # build-dir
  cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=Release -DSONAFEX_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$1" -j4 --target sonafex-cli >/dev/null
}

# The median of the numbers on standard input, one a line (blank lines skipped).
median() { sed '/^$/d' | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
