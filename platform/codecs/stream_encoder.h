// StreamEncoder: one encode of a PCM stream into one catalogue format, serial or in segments
// on every core. The codec filter streams through it.
//
//   StreamEncoder enc;
//   hr = enc.Open(input, codec, format);   // SFX_E_ENCODER_OPEN when the encoder refuses
//   hr = enc.Write(pcm, bytes);            // any number of times
//   ... use enc.Output() and enc.FramesConsumed(), then enc.ConsumeOutput() ...
//   hr = enc.Finish();
//
// A codec whose table entry allows it is encoded in segments (ParallelEncoder) once the stream
// proves long enough: unless the source says it is, the first seconds are held back, and a
// stream that ends before that, like every stream on a one-core machine, is encoded serially.
// Either way the bytes out are those of the codec's serial encode, spliced.
//
// Open, Close and the streaming calls on one thread at a time; Abort on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

#include "codecs/encoder_core.h"
#include "codecs/parallel_encoder.h"

class StreamEncoder {
 public:
  StreamEncoder() = default;
  ~StreamEncoder() { Close(); }
  StreamEncoder(const StreamEncoder&) = delete;
  StreamEncoder& operator=(const StreamEncoder&) = delete;

  // Opens the serial core (which checks the settings) and reads the parallel tuning.
  [[nodiscard]] HRESULT Open(const PcmFormat& input, const CodecDescriptor& codec, const FormatDescriptor& format);
  bool IsOpen() const { return mode_ != Mode::Closed; }
  // Ends the encode and joins every worker.
  void Close();
  // Any thread: a running parallel encode stops at once (see ParallelEncoder::Abort).
  void Abort();

  // The stream's length in input frames, when the source knows it (0: unknown). Before the
  // first Write: a stream said to be long enough goes to the segments at once, and a codec that
  // fits its segments to the length (ScheduleSegments) does so.
  void ExpectInputFrames(long long frames) { expectedFrames_ = frames > 0 ? frames : 0; }

  [[nodiscard]] HRESULT Write(const BYTE* data, std::size_t size);
  [[nodiscard]] HRESULT Finish();
  std::span<const BYTE> Output() const;
  void ConsumeOutput();
  long long FramesConsumed() const;

  // True once the stream is being encoded in segments.
  bool InSegments() const { return mode_ == Mode::Segments; }
  // The segments' length in frames at the encoder's rate, while in segments; 0 otherwise.
  long long SegmentFrames() const { return InSegments() ? segments_.SegmentFrames() : 0; }

 private:
  enum class Mode { Closed, Serial, Deciding, Segments };

  [[nodiscard]] HRESULT StartSegments();
  bool SaidToBeLong() const;  // the source's length, where it says one, is past the hold-back

  Mode mode_ = Mode::Closed;
  PcmFormat input_;
  const CodecDescriptor* codec_ = nullptr;
  const FormatDescriptor* format_ = nullptr;
  int workers_ = 1;
  int segmentMilliseconds_ = 0;  // the tuning's fixed length, or 0 for the codec's
  long long expectedFrames_ = 0;
  std::size_t holdBytes_ = 0;  // input held back before deciding
  std::vector<BYTE> held_;
  EncoderCore core_;
  ParallelEncoder segments_;
  std::atomic<bool> aborted_{false};
};
