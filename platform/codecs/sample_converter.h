// SampleConverter: interleaved PCM of one layout into the sample type, rate and speaker layout
// that an encoder takes, on libswresample, handed on in blocks of a fixed size.
//
//   SampleConverter converter;
//   hr = converter.Open(input, output);   // SFX_E_RESAMPLER_FAILED when it cannot be set up
//   hr = converter.Write(pcm, bytes, sink);   // any split of the frames: a partial frame waits
//   hr = converter.Flush(sink);               // the resampler's tail; a partial frame is dropped
//
// The sink receives the converted samples, at most kBlockFrames frames per call, as planes of
// the output's layout (one plane when interleaved); its first failure ends the call. Packed
// 24-bit input is widened to 32 bits first; in float input a NaN becomes 0 and what lies beyond
// full scale (infinities too) is clipped to it. Other input that already is the output reaches
// the sink as it is, in blocks. The buffers have their size from Open on: neither a write's size nor
// the ratio of the rates changes how much memory a conversion holds.
//
// Not thread-safe: one thread at a time. FFmpeg's types stay in the implementation.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "codecs/pcm_format.h"

// What the converter delivers.
struct SampleLayout {
  int channels = 0;
  int sampleRate = 0;
  PcmSampleType type = PcmSampleType::S16;  // never S24
  bool planar = false;                      // one plane per channel
};

class SampleConverter {
 public:
  static constexpr int kBlockFrames = 4096;
  using Sink = std::function<HRESULT(const BYTE* const* planes, int frames)>;

  SampleConverter();
  ~SampleConverter();
  SampleConverter(const SampleConverter&) = delete;
  SampleConverter& operator=(const SampleConverter&) = delete;

  // E_INVALIDARG for an input without channels, rate or frame size, SfxTooManyChannels for one
  // of more than kMaxMixChannels, SFX_E_RESAMPLER_FAILED when libswresample cannot convert
  // between the two, E_OUTOFMEMORY.
  [[nodiscard]] HRESULT Open(const PcmFormat& input, const SampleLayout& output);
  bool IsOpen() const { return impl_ != nullptr; }
  void Close();

  // False when the input reaches the sink unconverted.
  bool Converts() const;
  [[nodiscard]] HRESULT Write(const BYTE* data, std::size_t size, const Sink& sink);
  [[nodiscard]] HRESULT Flush(const Sink& sink);
  // Frames handed to the sink so far, at the output rate.
  long long FramesOut() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
