// WavHeaderWriter: the header of the WAV files the WAV destination filter writes, and the
// patches that finish it once the data length is known.
//
//   WavHeaderWriter w;
//   hr = w.Init(formatBlock, formatSize);      // the input's WAVEFORMATEX (+ extra bytes)
//   w.ReserveDs64(w.MayOutgrowRiff(expected)); // when the length is known: the classic layout
//   w.SetMetadata(chunks);                      // optional: whole chunks, before 'data'
//   write(w.Header());                          // RIFF, WAVE, [JUNK], 'fmt ', ['fact'], [metadata], 'data'
//   ... the audio ...
//   move the audio up by w.AudioShift(dataBytes) bytes when that is not 0
//   for (auto& p : w.Finish(dataBytes, frames)) pwrite(p.bytes at p.offset);
//
// Classic readers (fixed-header tools, mplayer's WAV demuxer) expect 'fmt ' at byte 12, so a
// file that cannot reach 4 GiB gets exactly that. A file that may (or whose length is unknown,
// the default) gets a 28-byte 'JUNK' chunk right after WAVE, which becomes 'ds64' in place when
// it outgrows 32-bit sizes. A classic file that outgrows them all the same becomes RF64 too:
// its audio moves up by the size of a 'ds64' chunk, once, at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "com/hresult.h"
#include "com/types.h"

struct WavHeaderPatch {
  std::uint64_t offset;
  std::vector<BYTE> bytes;
};

class WavHeaderWriter {
 public:
  // Sizes above this make the file RF64; tests lower it.
  static constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFu;

  // format: a WAVEFORMATEX of at least 16 bytes (18 + cbSize when given more than 16). The
  // header reserves the 'ds64' space until ReserveDs64(false).
  [[nodiscard]] HRESULT Init(const BYTE* format, std::size_t size);
  // Whether the header keeps room for 'ds64' after WAVE (the 'JUNK' chunk).
  void ReserveDs64(bool reserve);
  bool ReservesDs64() const { return reserve_; }
  // Whole chunks (each padded to an even size) that stand after 'fmt '/'fact', before 'data'.
  void SetMetadata(std::vector<BYTE> chunks);
  // Whether a file of about expectedDataBytes of audio may pass the limit: with a margin of
  // half the limit for a length that is only an estimate (a byte rate times a duration).
  bool MayOutgrowRiff(std::uint64_t expectedDataBytes) const;
  // No limit above kMaxRiffSize: a RIFF file's sizes are 32-bit, and a larger limit would let
  // them wrap.
  void SetRf64Limit(std::uint64_t limit) { limit_ = limit < kMaxRiffSize ? limit : kMaxRiffSize; }

  const std::vector<BYTE>& Header() const { return header_; }
  bool HasFact() const { return factOffset_ != 0; }
  std::uint64_t DataOffset() const { return header_.size(); }

  // How far the audio (and its pad byte) must move up before Finish's patches apply: the size
  // of a 'ds64' chunk when a header without the reserved space becomes RF64, otherwise 0.
  std::uint64_t AudioShift(std::uint64_t dataBytes) const;

  // The patches for dataBytes of audio (without the pad byte, which the caller appends when
  // dataBytes is odd, after the shift) and a 'fact' count of frames. The metadata's cue points
  // and label lengths are clamped to the output's length (ClampMetadataPositions): frames, or a
  // PCM file's data in blocks. SFX_E_OUTPUT_TOO_LARGE past 64-bit sizes.
  [[nodiscard]] HRESULT Finish(std::uint64_t dataBytes, std::uint64_t frames, std::vector<WavHeaderPatch>* patches) const;

 private:
  void Build();
  bool FitsRiff(std::uint64_t dataBytes) const;

  std::vector<BYTE> format_;  // the 'fmt ' payload as written (without its pad byte)
  bool reserve_ = true;
  std::vector<BYTE> metadata_;
  std::vector<BYTE> header_;
  std::size_t factOffset_ = 0;      // the 'fact' count's offset, 0 without one
  std::size_t metadataOffset_ = 0;  // where metadata_ stands in header_
  std::size_t dataSizeOffset_ = 0;  // the 'data' size field
  std::uint64_t limit_ = kMaxRiffSize;
};

constexpr std::size_t kWavJunkPayload = 28;  // the size of a 'ds64' without a table
constexpr std::size_t kWavDs64Chunk = 8 + kWavJunkPayload;
