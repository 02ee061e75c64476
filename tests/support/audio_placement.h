// Where a known signal sits inside a decoded result: the offset of its start and of its end,
// found by normalised cross-correlation of a window near each end, so that a trim or a priming
// at either edge shows as a number of frames.
//
//   const std::vector<std::int16_t> master = PlacementMaster(44100, 2, 88200);
//   Wav16 out;  ReadWav16(dir.File("out.wav"), &out);
//   const Placement p = Locate(master, out.samples, 2, 4000);
//   // p.start == 0 && p.end == 0: in place; p.start < 0: the source's first frames are lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Band-limited noise (below a fifth of the rate, so that 8 kHz speech codecs keep it), a
// different draw per channel, at about -14 dBFS: its correlation has one sharp peak, unlike a
// tone's. Interleaved s16, from a fixed seed.
std::vector<std::int16_t> PlacementMaster(int rate, int channels, long frames);

// A 16-bit PCM WAV file's format and its data chunk's samples.
struct Wav16 {
  int channels = 0;
  int rate = 0;
  std::vector<std::int16_t> samples;  // interleaved
  long Frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
};
// False when the file is not a 16-bit PCM WAV file.
bool ReadWav16(const std::string& path, Wav16* out);
// Writes one (RIFF, 'fmt ' of 16 bytes, 'data').
bool WriteWav16(const std::string& path, const Wav16& wav);

// result[i + start] matches ref[i] near ref's start, result[i + end] near its end. score: the
// lower of the two peaks' normalised correlations (1 for identical, near 0 for unrelated).
struct Placement {
  long start = 0;
  long end = 0;
  double score = 0;
};
// ref and result interleaved with the same channel count; lags searched in [-maxLag, maxLag].
Placement Locate(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& result, int channels,
                 long maxLag);
