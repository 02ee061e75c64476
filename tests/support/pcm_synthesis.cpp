/*
 * Computes test signals sample by sample and packs them into bytes. Tones gives doubles that
 * PcmBytes scales and stores little-endian in the chosen layout, while MusicLike goes straight to
 * 16-bit samples. Nothing is kept between calls, so equal arguments give equal signals.
 */
#include "pcm_synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Shifting puts the low byte first whatever the host's byte order: 0x1234 in 2 bytes gives 34 12.
// With 3 bytes the top byte of a sign-extended 24-bit value is dropped, so -1 becomes FF FF FF.
void Put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

int BytesPerSample(SampleType type) {
  switch (type) {
    case SampleType::U8: return 1;
    case SampleType::S16: return 2;
    case SampleType::S24: return 3;
    case SampleType::S32:
    case SampleType::F32: return 4;
    case SampleType::F64: return 8;
  }
  return 2;
}

// Channels from 2 on step by 300 Hz: channel 2 has 1200 Hz, channel 3 has 1500 Hz.
double ToneHz(int channel) { return channel == 0 ? 440.0 : channel == 1 ? 1000.0 : 600.0 + 300.0 * channel; }

std::vector<double> Tones(int channels, int rate, long long frames, double level) {
  std::vector<double> v(static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames));
  for (long long i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          level * std::sin(kTwoPi * ToneHz(c) * static_cast<double>(i) / rate);
  return v;
}

std::vector<std::int16_t> MusicLike(double seconds, int rate, int channels) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> pcm(frames * static_cast<std::size_t>(channels));
  std::uint32_t seed = 12345;
  // The seed wraps modulo 2^32; its top 24 bits, divided by 2^24, are spread over [-1, 1). Each
  // call advances it, so changing the number or order of calls changes the rest of the signal.
  const auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<double>(seed >> 8) / 16777216.0) * 2 - 1;
  };
  const double notes[] = {220.0, 277.18, 329.63, 392.0, 440.0, 523.25, 659.25};
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double beat = std::fmod(t, 0.37);
    // A new note starts every 0.37 s and the seven repeat. At t = 1.0, beat is 0.26 and 1.0 / 0.37
    // truncates to 2, the note of 329.63 Hz.
    const int note = static_cast<int>(t / 0.37) % 7;
    const double env = std::exp(-beat * 9.0);
    for (int c = 0; c < channels; ++c) {
      double x = 0.18 * std::sin(kTwoPi * 110.0 * t + c) + 0.08 * std::sin(kTwoPi * 1760.0 * t * (1 + 0.001 * c));
      x += 0.3 * env * (std::sin(kTwoPi * notes[note] * t) + 0.4 * std::sin(kTwoPi * 3 * notes[note] * t));
      if (beat < 0.004) x += 0.3 * noise();  // the attack
      x += 0.01 * noise();
      // The weights add up to at most 0.18 + 0.08 + 0.42 + 0.3 + 0.01 = 0.99, so the clamp matters
      // only if one is raised.
      pcm[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0, 1.0) * 32000));
    }
  }
  return pcm;
}

std::vector<std::uint8_t> PcmBytes(const std::vector<double>& samples, SampleType type) {
  std::vector<std::uint8_t> out;
  out.reserve(samples.size() * static_cast<std::size_t>(BytesPerSample(type)));
  for (double x : samples) {
    switch (type) {
      // Silence is 128 here: -1 gives 1 and 1 gives 255. Samples must stay in [-1, 1], as 1.01
      // would wrap round to 0.
      case SampleType::U8: out.push_back(static_cast<std::uint8_t>(std::lround(x * 127.0) + 128)); break;
      case SampleType::S16: Put(out, std::uint16_t(std::int16_t(std::lround(x * 32767.0))), 2); break;
      case SampleType::S24: Put(out, std::uint32_t(std::int32_t(std::lround(x * 8388607.0))), 3); break;
      case SampleType::S32: Put(out, std::uint32_t(std::int32_t(std::llround(x * 2147483647.0))), 4); break;
      case SampleType::F32: {
        const float f = static_cast<float>(x);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        Put(out, u, 4);
        break;
      }
      case SampleType::F64: {
        std::uint64_t u;
        std::memcpy(&u, &x, 8);
        Put(out, u, 8);
        break;
      }
    }
  }
  return out;
}
