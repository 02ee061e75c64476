// Helpers of the segment-parallel tests: a music-like source, encodes through CStreamEncoder
// with given limits, WAV wrapping, and decoding with ffmpeg.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/codec_table.h"
#include "codecs/format_media_type.h"
#include "codecs/parallel_tuning.h"
#include "codecs/stream_encoder.h"

namespace partest {

class TempDir {
 public:
  TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "sonafex-parallel-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Chords of a few partials under a beat of decaying notes, with a little noise and some hard
// attacks: transients and tonal parts, like music, from a fixed seed.
inline std::vector<std::int16_t> MusicLike(double seconds, int rate, int channels) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> pcm(frames * static_cast<std::size_t>(channels));
  std::uint32_t seed = 12345;
  const auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<double>(seed >> 8) / 16777216.0) * 2 - 1;
  };
  const double notes[] = {220.0, 277.18, 329.63, 392.0, 440.0, 523.25, 659.25};
  constexpr double kTwoPi = 6.283185307179586;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double beat = std::fmod(t, 0.37);
    const int note = static_cast<int>(t / 0.37) % 7;
    const double env = std::exp(-beat * 9.0);
    for (int c = 0; c < channels; ++c) {
      double x = 0.18 * std::sin(kTwoPi * 110.0 * t + c) + 0.08 * std::sin(kTwoPi * 1760.0 * t * (1 + 0.001 * c));
      x += 0.3 * env * (std::sin(kTwoPi * notes[note] * t) + 0.4 * std::sin(kTwoPi * 3 * notes[note] * t));
      if (beat < 0.004) x += 0.3 * noise();  // the attack
      x += 0.01 * noise();
      pcm[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0, 1.0) * 32000));
    }
  }
  return pcm;
}

struct Encoded {
  HRESULT result = E_FAIL;
  std::vector<BYTE> bytes;
  long long frames = 0;
  bool inSegments = false;
  long long segmentFrames = 0;  // the encoder's segment length, when in segments
};

// Encodes the bytes of a PCM stream of the format through CStreamEncoder with the tuning, in
// pieces of 8 KiB.
inline Encoded EncodeBytes(const CodecDescriptor& codec, const FormatDescriptor& format, const std::vector<BYTE>& pcm,
                           const PcmFormat& in, const ParallelTuning& tuning, bool lengthKnown = false) {
  SetParallelTuning(tuning);
  Encoded e;
  CStreamEncoder enc;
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

inline void Put(std::vector<BYTE>& v, std::uint64_t x, int n) {
  for (int i = 0; i < n; ++i) v.push_back(BYTE(x >> (8 * i)));
}

// A RIFF WAVE file of the format with 'fact' and the data.
inline void WriteWav(const std::string& path, const FormatDescriptor& format, const std::vector<BYTE>& data,
                     long long frames) {
  const std::vector<BYTE> fmt = WaveFormatBytes(format);
  std::vector<BYTE> file = {'R', 'I', 'F', 'F'};
  Put(file, 4 + 8 + fmt.size() + (fmt.size() & 1) + 12 + 8 + data.size() + (data.size() & 1), 4);
  for (char c : std::string("WAVEfmt ")) file.push_back(BYTE(c));
  Put(file, fmt.size(), 4);
  file.insert(file.end(), fmt.begin(), fmt.end());
  if (fmt.size() & 1) file.push_back(0);
  for (char c : std::string("fact")) file.push_back(BYTE(c));
  Put(file, 4, 4);
  Put(file, static_cast<std::uint64_t>(frames), 4);
  for (char c : std::string("data")) file.push_back(BYTE(c));
  Put(file, data.size(), 4);
  file.insert(file.end(), data.begin(), data.end());
  if (data.size() & 1) file.push_back(0);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// ffmpeg's decode of a file as interleaved s16; ok is false when ffmpeg failed or complained.
struct Decoded {
  bool ok = false;
  std::string errors;
  std::vector<std::int16_t> pcm;
};

inline Decoded DecodeWithFfmpeg(const TempDir& dir, const std::string& path) {
  Decoded d;
  const std::string raw = path + ".raw", err = path + ".err";
  const int status = std::system(("ffmpeg -v error -y -i '" + path + "' -f s16le -acodec pcm_s16le '" + raw + "' 2>'" +
                                  err + "'").c_str());
  std::ifstream e(err);
  d.errors.assign(std::istreambuf_iterator<char>(e), {});
  std::ifstream f(raw, std::ios::binary);
  const std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
  d.pcm.resize(b.size() / 2);
  for (std::size_t i = 0; i < d.pcm.size(); ++i)
    d.pcm[i] = static_cast<std::int16_t>(static_cast<unsigned char>(b[2 * i]) | (static_cast<unsigned char>(b[2 * i + 1]) << 8));
  d.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && d.errors.empty();
  (void)dir;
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

}  // namespace partest
