// CWavHeaderWriter: the header of the WAV files the WAV destination filter writes, and the
// patches that finish it once the data length is known.
//
//   CWavHeaderWriter w;
//   hr = w.Init(formatBlock, formatSize);      // the input's WAVEFORMATEX (+ extra bytes)
//   write(w.Header());                          // RIFF, WAVE, JUNK, 'fmt ', ['fact'], 'data'
//   ... the audio ...
//   for (auto& p : w.Finish(dataBytes, frames)) pwrite(p.bytes at p.offset);
//
// A 28-byte 'JUNK' chunk right after WAVE reserves room for 'ds64', so that a file that outgrows
// 32-bit sizes becomes RF64 in place.
#pragma once

#include <cstdint>
#include <vector>

#include "com/hresult.h"
#include "com/types.h"

struct WavHeaderPatch {
  std::uint64_t offset;
  std::vector<BYTE> bytes;
};

class CWavHeaderWriter {
 public:
  // Sizes above this make the file RF64; tests lower it.
  static constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFu;

  // format: a WAVEFORMATEX of at least 16 bytes (18 + cbSize when given more than 16).
  HRESULT Init(const BYTE* format, std::size_t size);
  // No limit above kMaxRiffSize: a RIFF file's sizes are 32-bit, and a larger limit would let
  // them wrap.
  void SetRf64Limit(std::uint64_t limit) { limit_ = limit < kMaxRiffSize ? limit : kMaxRiffSize; }

  const std::vector<BYTE>& Header() const { return header_; }
  bool HasFact() const { return factOffset_ != 0; }
  std::uint64_t DataOffset() const { return header_.size(); }

  // The patches for dataBytes of audio (without the pad byte, which the caller appends when
  // dataBytes is odd) and a 'fact' count of frames. SFX_E_OUTPUT_TOO_LARGE past 64-bit sizes.
  HRESULT Finish(std::uint64_t dataBytes, std::uint64_t frames, std::vector<WavHeaderPatch>* patches) const;

 private:
  std::vector<BYTE> header_;
  std::size_t factOffset_ = 0;      // the 'fact' count's offset, 0 without one
  std::size_t dataSizeOffset_ = 0;  // the 'data' size field
  std::uint64_t limit_ = kMaxRiffSize;
};

constexpr std::size_t kWavJunkPayload = 28;  // the size of a 'ds64' without a table
