// join_quality: how good the joins of a segment-parallel encode are for a pre-roll of K frames
// and a post-roll of P, against the serial encode of the same codec: the music-like source of
// the parallel tests, encoded serially and in segments, both decoded with ffmpeg, SNR against
// the source in a 50 ms window around every join.
//
//   join_quality [--source RAW] [--warm KW] [--workers N] CODEC FORMAT SECONDS SEGMENT_MS POSTROLL K...
//
// --warm: the workers keep their encoders from segment to segment (the codec's warmPreRoll),
// with KW frames of pre-roll on a warm encoder and K on each worker's first; the joins of the
// warm segments are then also given alone. --workers: 4 unless told.
// The source is at the format's own rate and channel count (so nothing is resampled): the
// tests' music-like signal, or the first SECONDS of RAW, interleaved s16le of that layout. One line
// per K: the decoded length and 'fact' against the serial encode's, the blocks that differ from
// the serial encode's (for fixed-size blocks), the whole-stream SNR of both, and the dB lost at
// the joins (worst, mean) and, as the noise floor, in windows halfway between joins.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/codec_table.h"
#include "codecs/encoder_core.h"
#include "parallel_support.h"
#include "temp_dir.h"

namespace {

using namespace partest;

struct Windows {
  double worst = 1e9;  // the least of parallel - serial
  double mean = 0;     // of serial - parallel, dB lost
  int count = 0;
};

// dB of parallel against serial in 50 ms windows centred at offset + i * length, from the first'th.
Windows Compare(const std::vector<std::int16_t>& src, const Decoded& s, const Decoded& p, int channels, int rate,
                long long lag, long long length, long long offset, long long frames, long long first = 1) {
  Windows w;
  const long long half = rate / 40;
  double lost = 0;
  for (long long at = first * length + offset; at + half < frames; at += length) {
    const double ws = Snr(src, s.pcm, channels, lag, at - half, at + half);
    const double wp = Snr(src, p.pcm, channels, lag, at - half, at + half);
    w.worst = std::min(w.worst, wp - ws);
    lost += ws - wp;
    ++w.count;
  }
  if (w.count > 0) w.mean = lost / w.count;
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sourceFile;
  int warm = 0, workers = 4;
  while (argc > 2 && std::string(argv[1]).rfind("--", 0) == 0) {
    const std::string flag = argv[1];
    if (flag == "--source") sourceFile = argv[2];
    if (flag == "--warm") warm = std::atoi(argv[2]);
    if (flag == "--workers") workers = std::max(1, std::atoi(argv[2]));
    argc -= 2;
    argv += 2;
  }
  if (argc < 7) {
    std::fprintf(stderr, "usage: join_quality CODEC FORMAT SECONDS SEGMENT_MS POSTROLL K...\n");
    return 2;
  }
  const auto table = CodecTable();
  const int codecIndex = std::atoi(argv[1]), formatIndex = std::atoi(argv[2]);
  if (codecIndex < 0 || static_cast<std::size_t>(codecIndex) >= table.size() || formatIndex < 0 ||
      static_cast<std::size_t>(formatIndex) >= table[static_cast<std::size_t>(codecIndex)].formats.size()) {
    std::fprintf(stderr, "join_quality: no such codec or format\n");
    return 2;
  }
  const CodecDescriptor& original = table[static_cast<std::size_t>(codecIndex)];
  const FormatDescriptor& format = original.formats[static_cast<std::size_t>(formatIndex)];
  const double seconds = std::atof(argv[3]);
  const int segmentMs = std::atoi(argv[4]);
  const int postRoll = std::atoi(argv[5]);
  const int rate = static_cast<int>(format.wave.nSamplesPerSec);
  const int channels = format.wave.nChannels;

  std::vector<std::int16_t> src;
  if (sourceFile.empty()) {
    src = MusicLike(seconds, rate, channels);
  } else {
    std::ifstream f(sourceFile, std::ios::binary);
    src.resize(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels));
    f.read(reinterpret_cast<char*>(src.data()), static_cast<std::streamsize>(src.size() * 2));
    src.resize(static_cast<std::size_t>(f.gcount()) / 2 / static_cast<std::size_t>(channels) *
               static_cast<std::size_t>(channels));
  }
  const long long frames = static_cast<long long>(src.size()) / channels;
  TempDir dir;
  const Encoded serial = EncodeWith(original, format, src, channels, rate, {.maxWorkers = 1});
  if (FAILED(serial.result)) {
    std::fprintf(stderr, "join_quality: the serial encode failed\n");
    return 1;
  }
  WriteWav(dir.File("serial.wav"), format, serial.bytes, serial.frames);
  const Decoded s = DecodeWithFfmpeg(dir.File("serial.wav"));
  const long long lag = FindLag(src, s.pcm, channels, rate, rate / 10, -rate / 10);
  const double wholeSerial = Snr(src, s.pcm, channels, lag, 0, frames);
  const int block = format.wave.nBlockAlign > 1 ? format.wave.nBlockAlign : 0;
  std::printf("%s, %s: %.0f s, segments of %d ms, post-roll %d, delay %lld, serial %.2f dB, %zu bytes\n",
              format.settings.encoder, format.label, seconds, segmentMs, postRoll, lag, wholeSerial, serial.bytes.size());
  std::printf(
      "K | bytes | fact | decoded | blocks differing (-1: not the same bytes) | whole dB | joins: worst, mean lost | mid: "
      "worst, mean lost | warm joins: worst, mean lost\n");
  for (int i = 6; i < argc; ++i) {
    CodecDescriptor codec = original;
    codec.splice = {true, std::atoi(argv[i]), postRoll, segmentMs, false, 0, warm};
    const ParallelTuning tuning{.segmentMilliseconds = segmentMs, .serialBelowMilliseconds = 0, .exactWorkers = workers};
    const Encoded parallel = EncodeWith(codec, format, src, channels, rate, tuning);
    if (FAILED(parallel.result) || !parallel.inSegments) {
      std::printf("%d | the parallel encode failed (0x%08x)\n", codec.splice.preRoll,
                  static_cast<unsigned>(parallel.result));
      continue;
    }
    WriteWav(dir.File("parallel.wav"), format, parallel.bytes, parallel.frames);
    const Decoded p = DecodeWithFfmpeg(dir.File("parallel.wav"));
    long long differing = parallel.bytes == serial.bytes ? 0 : -1;
    if (block > 0 && parallel.bytes.size() == serial.bytes.size()) {
      differing = 0;
      for (std::size_t at = 0; at + static_cast<std::size_t>(block) <= serial.bytes.size();
           at += static_cast<std::size_t>(block))
        differing += !std::equal(serial.bytes.begin() + static_cast<long>(at),
                                 serial.bytes.begin() + static_cast<long>(at) + block,
                                 parallel.bytes.begin() + static_cast<long>(at));
    }
    const long long length = parallel.segmentFrames;
    const Windows joins = Compare(src, s, p, channels, rate, lag, length, 0, frames);
    const Windows mid = Compare(src, s, p, channels, rate, lag, length, length / 2, frames);
    const Windows warmJoins = Compare(src, s, p, channels, rate, lag, length, 0, frames, warm > 0 ? workers : frames);
    std::printf("%d | %s | %s | %s%s | %lld of %zu | %.2f | %.2f, %.2f (%d joins) | %.2f, %.2f | %.2f, %.2f (%d)\n",
                codec.splice.preRoll,
                parallel.bytes.size() == serial.bytes.size() ? "same" : std::to_string(parallel.bytes.size()).c_str(),
                parallel.frames == serial.frames ? "same" : std::to_string(parallel.frames).c_str(),
                p.pcm.size() == s.pcm.size() ? "same" : std::to_string(p.pcm.size()).c_str(), p.ok ? "" : " (errors)",
                differing, block > 0 ? serial.bytes.size() / static_cast<std::size_t>(block) : 0,
                Snr(src, p.pcm, channels, lag, 0, frames), joins.worst, joins.mean, joins.count, mid.worst, mid.mean,
                warmJoins.worst, warmJoins.mean, warmJoins.count);
  }
  return 0;
}
