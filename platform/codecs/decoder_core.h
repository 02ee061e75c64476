// DecoderCore: one decode of a compressed audio stream into PCM, on libavcodec and
// libswresample, with no graph around it.
//
//   DecoderInput in;  ... DecoderInputFromMediaType ...
//   DecoderOutput plan;
//   hr = DecoderCore::Probe(in, &plan);       // the decoder opens: what it will give
//   DecoderCore core;
//   hr = core.Open(in, plan.format, length);   // length: the frames the file states, or -1
//   hr = core.Write(bytes, n, time);           // a sample's bytes, as they come
//   ... core.Output(), core.ConsumeOutput() ...
//   hr = core.Finish();
//
// A damaged packet is concealed: what the decoder cannot make of it becomes silence of the
// packet's length, and the stream goes on (a broken last packet is dropped); a stream of which
// nothing decodes, or mostly damage, fails with SfxUndecodableSource(tag) (or
// SFX_E_UNDECODABLE_STREAM without a tag). Output is cut to the stated length, after the
// stated encoder delay and before the stated padding.
//
// Not thread-safe: one thread at a time (the threads of its own, for FLAC, are its business).
// FFmpeg's types stay in the implementation.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "codecs/decoder_input.h"
#include "codecs/pcm_format.h"

// What the decoder gives: its natural sample type, and the rate and channels of the stream.
struct DecoderOutput {
  PcmFormat format;  // channels, sampleRate, type, blockAlign, channelMask
};

class DecoderCore {
 public:
  DecoderCore();
  ~DecoderCore();
  DecoderCore(const DecoderCore&) = delete;
  DecoderCore& operator=(const DecoderCore&) = delete;

  // Opens the stream's decoder once: VFW_E_TYPE_NOT_ACCEPTED when this libavcodec has none or
  // it refuses the settings. out: 32-bit float for a float decoder, 32-bit integer for one of
  // more than 16 bits, 16-bit otherwise.
  [[nodiscard]] static HRESULT Probe(const DecoderInput& in, DecoderOutput* out);

  // Opens the decoder and the conversion to output (its channels and rate are the stream's,
  // its type one that Probe may give, or 16-bit). length: the decoded frames to deliver at
  // most, or -1. A stream whose packets decode each on its own (FLAC from a container) is
  // decoded ahead on `workers` threads with a decoder each, the same bytes coming out in the
  // same order; -1 picks their number from the cores the process may use (none below 8), 0
  // decodes on the caller's thread only.
  [[nodiscard]] HRESULT Open(const DecoderInput& in, const PcmFormat& output, long long length, int workers = -1);
  bool IsOpen() const;
  void Close();

  // A sample's times, 100 ns units from the stream's start, when it has them.
  struct SampleTime {
    LONGLONG start = 0;
    LONGLONG stop = 0;
  };
  // One sample's bytes: a packet when the input is packetized, otherwise any part of the byte
  // stream. For packets, audio before time 0 is dropped, and so is audio past the last stop
  // time when every packet has one: that is how a container's priming and end trim arrive.
  [[nodiscard]] HRESULT Write(const BYTE* data, std::size_t size, std::optional<SampleTime> time);
  // Drains the decoder and the converter and drops the stated padding.
  [[nodiscard]] HRESULT Finish();

  // Decoded PCM ready to go, in the output format.
  std::span<const BYTE> Output() const;
  void ConsumeOutput();
  // Frames released so far (consumed or in Output()).
  long long FramesOut() const;
  // How far below a declared length the output may end and not be short: a container's
  // duration may count the priming and padding dropped, and whole frames (two of the largest
  // packet's output, and every frame dropped as priming or padding).
  long long ShortSlack() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
