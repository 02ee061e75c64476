// Test signals: a tone per channel, a music-like signal with transients, and samples in each
// PCM layout a WAV file carries (little-endian, interleaved).
//
//   const std::vector<std::uint8_t> pcm = PcmBytes(Tones(2, 44100, 22050), SampleType::S16);
#pragma once

#include <cstdint>
#include <vector>

enum class SampleType { U8, S16, S24, S32, F32, F64 };

int BytesPerSample(SampleType type);

// The frequency of a channel's tone: 440 Hz left, 1000 Hz right, and further tones above.
double ToneHz(int channel);

// Interleaved frames of a tone per channel (ToneHz) at the level, in [-1, 1].
std::vector<double> Tones(int channels, int rate, long long frames, double level = 0.5);

// Chords of a few partials under a beat of decaying notes, with a little noise and some hard
// attacks: transients and tonal parts, like music, from a fixed seed. Interleaved s16.
std::vector<std::int16_t> MusicLike(double seconds, int rate, int channels);

// The samples in [-1, 1] in the layout (8-bit unsigned, the others signed or float).
std::vector<std::uint8_t> PcmBytes(const std::vector<double>& samples, SampleType type);
