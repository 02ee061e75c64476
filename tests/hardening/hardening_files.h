// Files for the hardening tests: fingerprints that tell whether a source changed, WAV files made
// by sox or as sparse files (for the large sizes), and the check that a destination does not
// claim more than it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace hardening {

// What a file is, by its name (links not followed), its inode, size, change time and a hash of
// its bytes (of its first and last MiB for large files). Two equal fingerprints: the same file,
// unchanged.
struct Fingerprint {
  bool exists = false;
  int type = 0;  // the S_IFMT bits
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::uint64_t hash = 0;
  bool operator==(const Fingerprint&) const = default;
};
Fingerprint FingerprintOf(const std::string& path);

// A sine tone written by sox: rate, channels, bits, seconds. False when sox failed.
bool MakeTone(const std::string& path, int rate, int channels, int bits, double seconds);
// 0.4 s of a 440 Hz tone at half scale in 32- or 64-bit float, stereo 44.1 kHz, with NaN, both
// infinities and values far beyond full scale scattered through it.
void MakeHostileFloatWav(const std::string& path, int bits);
// 8 kHz mono 16-bit silence of `frames` frames whose 'data' chunk declares `declaredFrames`.
void MakeShortWav(const std::string& path, std::uint32_t frames, std::uint32_t declaredFrames);

// A file decoded by ffmpeg to mono float: whether every sample is finite, and the level of the
// finite ones. samples is 0 when ffmpeg could not decode it.
struct DecodedLevel {
  std::size_t samples = 0;
  bool finite = true;
  double rms = 0;
  double peak = 0;
};
DecodedLevel DecodeLevel(const std::string& path);

// A PCM WAV of dataBytes zero bytes after its header, as a sparse file (no disk used). With
// rf64 the header is RF64 with a 'ds64' chunk carrying the 64-bit sizes.
bool MakeSparseWav(const std::string& path, int rate, int channels, int bits, std::uint64_t dataBytes, bool rf64);

// A destination that does not claim to be complete: it is gone, or it is a WAV file (RIFF or
// RF64) whose header holds exactly the bytes the file has. Empty when so; otherwise why not.
std::string DishonestDestination(const std::string& path);

// The names in a folder (not its subfolders' contents), sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// The codec name, frame count and sample rate ffprobe reads: "codec,frames,rate", or "" when
// ffprobe cannot read the file.
std::string ProbeStream(const std::string& path);

}  // namespace hardening
