// Helpers of the segment-parallel tests: encodes through StreamEncoder with given limits, WAV
// wrapping, decoding with ffmpeg, and the comparison of what was decoded with the source.
#pragma once

#include <dirent.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/codec_table.h"
#include "codecs/format_media_type.h"
#include "codecs/parallel_tuning.h"
#include "codecs/stream_encoder.h"
#include "pcm_synthesis.h"
#include "process_runner.h"
#include "wav_builder.h"

namespace partest {

struct Encoded {
  HRESULT result = E_FAIL;
  std::vector<BYTE> bytes;
  long long frames = 0;
  bool inSegments = false;
  long long segmentFrames = 0;  // the encoder's segment length, when in segments
};

// Encodes the bytes of a PCM stream of the format through StreamEncoder with the tuning, in
// pieces of 8 KiB.
inline Encoded EncodeBytes(const CodecDescriptor& codec, const FormatDescriptor& format, const std::vector<BYTE>& pcm,
                           const PcmFormat& in, const ParallelTuning& tuning, bool lengthKnown = false) {
  SetParallelTuning(tuning);
  Encoded e;
  StreamEncoder enc;
  e.result = enc.Open(in, codec, format);
  if (lengthKnown) enc.ExpectInputFrames(static_cast<long long>(pcm.size()) / in.blockAlign);
  for (std::size_t at = 0; SUCCEEDED(e.result) && at < pcm.size(); at += 8192) {
    e.result = enc.Write(pcm.data() + at, std::min<std::size_t>(8192, pcm.size() - at));
    e.bytes.insert(e.bytes.end(), enc.Output().begin(), enc.Output().end());
    enc.ConsumeOutput();
  }
  if (SUCCEEDED(e.result)) e.result = enc.Finish();
  e.bytes.insert(e.bytes.end(), enc.Output().begin(), enc.Output().end());
  e.frames = enc.FramesConsumed();
  e.inSegments = enc.InSegments();
  e.segmentFrames = enc.SegmentFrames();
  SetParallelTuning({});
  return e;
}

// The same for interleaved s16.
inline Encoded EncodeWith(const CodecDescriptor& codec, const FormatDescriptor& format,
                          const std::vector<std::int16_t>& pcm, int channels, int rate, const ParallelTuning& tuning,
                          bool lengthKnown = false) {
  PcmFormat in;
  in.channels = channels;
  in.sampleRate = rate;
  in.blockAlign = 2 * channels;
  const auto* data = reinterpret_cast<const BYTE*>(pcm.data());
  return EncodeBytes(codec, format, std::vector<BYTE>(data, data + pcm.size() * 2), in, tuning, lengthKnown);
}

// A RIFF WAVE file of the format with 'fact' and the data.
inline void WriteWav(const std::string& path, const FormatDescriptor& format, const std::vector<BYTE>& data,
                     long long frames) {
  wavetest::WriteFile(path, wavetest::WavFile(WaveFormatBytes(format), data, frames));
}

// ffmpeg's decode of a file as interleaved s16; ok is false when ffmpeg failed or complained.
struct Decoded {
  bool ok = false;
  std::string errors;
  std::vector<std::int16_t> pcm;
};

inline Decoded DecodeWithFfmpeg(const std::string& path) {
  Decoded d;
  const std::string raw = path + ".raw";
  const ProcessResult r =
      RunProcess({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", raw});
  d.errors = r.err;
  const std::vector<BYTE> b = wavetest::ReadFile(raw);
  d.pcm.resize(b.size() / 2);
  for (std::size_t i = 0; i < d.pcm.size(); ++i) d.pcm[i] = static_cast<std::int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  d.ok = r.status == 0 && d.errors.empty();
  return d;
}

// SNR in dB of decoded against source over source frames [from, to), decoded shifted by lag.
inline double Snr(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded, int channels,
                  long long lag, long long from, long long to) {
  double signal = 0, error = 0;
  for (long long i = from; i < to; ++i) {
    for (int c = 0; c < channels; ++c) {
      const std::size_t s = static_cast<std::size_t>(i * channels + c);
      const std::size_t d = static_cast<std::size_t>((i + lag) * channels + c);
      if (s >= source.size() || d >= decoded.size()) continue;
      const double x = source[s], y = decoded[d];
      signal += x * x;
      error += (x - y) * (x - y);
    }
  }
  return 10 * std::log10((signal + 1e-9) / (error + 1e-9));
}

// The delay of decoded behind source, searched in [minLag, maxLag], by the least error. A
// decoder that drops more than the encoder's delay (ffmpeg's WMA drops a whole frame) is ahead
// of the source: a negative lag.
inline long long FindLag(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded, int channels,
                         int rate, long long maxLag, long long minLag = 0) {
  long long best = 0;
  double bestSnr = -1e9;
  const long long from = rate, to = rate + rate / 2;
  for (long long lag = minLag; lag <= maxLag; ++lag) {
    const double snr = Snr(source, decoded, channels, lag, from, to);
    if (snr > bestSnr) {
      bestSnr = snr;
      best = lag;
    }
  }
  return best;
}

// The threads the process has listed in /proc/self/task now (a joined thread can stay listed a
// moment longer).
inline int TasksListed() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

}  // namespace partest
