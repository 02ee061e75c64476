// ParseWaveHeader: finds the format and the audio data of a RIFF/RF64/BW64 WAVE file.
//
//   CMemoryByteSource src(bytes, n);
//   WaveStreamInfo info;
//   hr = ParseWaveHeader(src, &info);   // S_OK, or the SFX_E_* code that names the problem
//
// Every size in the file is untrusted: it is capped at what the file holds, and all offsets are
// 64-bit. The format block comes back as a WAVEFORMATEX followed by its cbSize extra bytes, made
// consistent where the file's fields were derivable (block align, byte rate).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "com/guid.h"
#include "dshow/mediatypes.h"
#include "filters/byte_source.h"

enum class WaveContainer { Riff, Rf64, Bw64 };

struct WaveStreamInfo {
  WaveContainer container = WaveContainer::Riff;
  std::vector<BYTE> format;  // WAVEFORMATEX (18 bytes) + cbSize extra bytes
  WORD formatTag = 0;        // wFormatTag of the block (WAVE_FORMAT_EXTENSIBLE stays so)
  WORD sampleTag = 0;        // how samples are coded: the sub-format's tag for EXTENSIBLE
  GUID subtype{};            // the media subtype: MediaSubtypeFromTag, or the SubFormat GUID
  bool compressed = false;   // not PCM or IEEE float
  WORD channels = 0;
  DWORD samplesPerSec = 0;
  WORD blockAlign = 0;  // never 0
  // The data is read in whole multiples of this: the block, or 1 for a compressed byte stream
  // (MPEG audio, AAC, AC-3, DTS, FLAC), whose frames do not follow nBlockAlign; never 0.
  WORD readUnit = 0;
  WORD bitsPerSample = 0;
  std::uint64_t dataOffset = 0;             // first byte of the audio
  std::uint64_t dataLength = 0;             // bytes of audio, whole read units only
  bool dataTruncated = false;               // the file ends before the 'data' chunk's declared end
  std::uint64_t dataDeclared = 0;           // bytes of audio the 'data' chunk's header declares
  std::optional<std::uint64_t> factFrames;  // the 'fact' count of a compressed file, if any

  std::uint64_t Frames() const { return dataLength / blockAlign; }
};

// Limits of the chunk walk and of the format.
constexpr std::uint32_t kMaxWaveChunks = 100000;
constexpr WORD kMaxWaveChannels = 1024;
constexpr DWORD kMaxWaveSampleRate = 768000;

[[nodiscard]] HRESULT ParseWaveHeader(IByteSource& source, WaveStreamInfo* info);

// True when the first 12 bytes say RIFF/RF64/BW64 ... WAVE (what the file source types by).
bool LooksLikeWave(const BYTE* first12, std::size_t len);
