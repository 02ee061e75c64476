/*
 * Makes a repeatable noise signal, moves 16-bit WAV data between files and memory, and measures
 * how far a signal has shifted inside a processed copy. Locate mixes both signals down to mono and
 * runs BestLag on a window near each end of the reference, so frames lost or added in between show
 * up as two different offsets. No state is kept between calls.
 */
#include "audio_placement.h"

#include "riff_chunks.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// The correlation window: long enough that a lossy codec's noise cannot make a false peak.
constexpr long kWindow = 4096;
// How far from each end the windows lie: past any codec's priming or end trim.
constexpr long kInset = 4096;

// The top byte is widened to unsigned first, because 128 or more shifted left by 24 does not fit
// in an int.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutId(std::vector<std::uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

// Averages the channels of each frame; the division drops an incomplete last frame. channels must
// be positive.
std::vector<double> Mono(const std::vector<std::int16_t>& s, int channels) {
  std::vector<double> m(s.size() / static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < m.size(); ++i) {
    double sum = 0;
    for (int c = 0; c < channels; ++c) sum += s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    m[i] = sum / channels;
  }
  return m;
}

// The lag in [-maxLag, maxLag] at which result best matches ref[from, from + kWindow).
long BestLag(const std::vector<double>& ref, const std::vector<double>& result, long from, long maxLag, double* score) {
  double refEnergy = 0;
  for (long i = 0; i < kWindow; ++i)
    refEnergy += ref[static_cast<std::size_t>(from + i)] * ref[static_cast<std::size_t>(from + i)];
  // A correlation lies in [-1, 1], so -2 loses to the first lag whose window fits. When none fits,
  // the caller gets lag 0 with a score of -2.
  long best = 0;
  *score = -2;
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    const long at = from + lag;
    if (at < 0 || at + kWindow > static_cast<long>(result.size())) continue;
    double dot = 0, energy = 0;
    for (long i = 0; i < kWindow; ++i) {
      const double x = ref[static_cast<std::size_t>(from + i)], y = result[static_cast<std::size_t>(at + i)];
      dot += x * y;
      energy += y * y;
    }
    // Dividing by both energies makes the score independent of level, so a copy at half the volume
    // still scores about 1. Silence on either side scores 0 instead of dividing by zero.
    const double s = energy > 0 && refEnergy > 0 ? dot / std::sqrt(energy * refEnergy) : 0;
    if (s > *score) {
      *score = s;
      best = lag;
    }
  }
  return best;
}

}  // namespace

std::vector<std::int16_t> PlacementMaster(int rate, int channels, long frames) {
  std::mt19937 random(20260101);
  std::normal_distribution<double> white(0.0, 1.0);
  // Two one-pole low-passes in a row, at about a fifth of the rate.
  const double a = std::exp(-2 * M_PI * 0.2);
  // Each channel keeps its own filter state, so the channels stay independent although they draw
  // in turn from one generator.
  std::vector<double> s1(static_cast<std::size_t>(channels)), s2(static_cast<std::size_t>(channels));
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  for (long i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const auto uc = static_cast<std::size_t>(c);
      s1[uc] = a * s1[uc] + (1 - a) * white(random);
      s2[uc] = a * s2[uc] + (1 - a) * s1[uc];
      // Clamping before scaling keeps the rounded value within -32767 to 32767, where the cast to
      // 16 bits cannot wrap.
      const double v = std::clamp(s2[uc] * 0.36, -1.0, 1.0);
      out[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + uc] =
          static_cast<std::int16_t>(std::lround(v * 32767));
    }
  }
  (void)rate;  // the filter scales with the rate: the same band in every file
  return out;
}

bool ReadWav16(const std::string& path, Wav16* out) {
  const std::vector<std::uint8_t> b = ReadFileBytes(path);
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return false;
  bool fmt = false;
  for (const RiffChunk& c : RiffChunks(b)) {
    const std::string& id = c.id;
    const std::size_t size = c.size;
    const std::uint8_t* p = &b[c.offset];
    if (id == "fmt " && size >= 16) {
      const unsigned tag = p[0] | (p[1] << 8), bits = p[14] | (p[15] << 8);
      if ((tag != 1 && tag != 0xFFFE) || bits != 16) return false;
      out->channels = p[2] | (p[3] << 8);
      out->rate = static_cast<int>(Le32(p + 4));
      // Samples are taken only once a format with at least one channel is known; a data chunk
      // ahead of it is passed over.
      fmt = out->channels > 0;
    } else if (id == "data" && fmt) {
      // size is already cut to the bytes present, so a truncated file yields the samples it still
      // holds.
      out->samples.resize(size / 2);
      for (std::size_t i = 0; i < out->samples.size(); ++i)
        out->samples[i] = static_cast<std::int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
      return true;
    }
  }
  return false;
}

bool WriteWav16(const std::string& path, const Wav16& wav) {
  std::vector<std::uint8_t> b;
  const auto dataBytes = static_cast<std::uint32_t>(wav.samples.size() * 2);
  PutId(b, "RIFF");
  // Counts everything after this field: 4 bytes of WAVE, 24 of the format chunk and 8 of the data
  // header, then the samples. 100 samples give 236.
  Put32(b, 36 + dataBytes);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(wav.channels));
  Put32(b, static_cast<std::uint32_t>(wav.rate));
  Put32(b, static_cast<std::uint32_t>(wav.rate * wav.channels * 2));
  Put16(b, static_cast<std::uint32_t>(wav.channels * 2));
  Put16(b, 16);
  PutId(b, "data");
  Put32(b, dataBytes);
  for (const std::int16_t s : wav.samples) Put16(b, static_cast<std::uint16_t>(s));
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

Placement Locate(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& result, int channels,
                 long maxLag) {
  const std::vector<double> r = Mono(ref, channels), o = Mono(result, channels);
  Placement p;
  const long n = static_cast<long>(r.size());
  // Below 16384 frames the default Placement goes back, and its score of 0 reads as no match. At
  // exactly that length the windows start at 4096 and 8192 and just touch.
  if (n < 2 * (kInset + kWindow)) return p;
  double startScore = 0, endScore = 0;
  p.start = BestLag(r, o, kInset, maxLag, &startScore);
  p.end = BestLag(r, o, n - kInset - kWindow, maxLag, &endScore);
  p.score = std::min(startScore, endScore);
  return p;
}
