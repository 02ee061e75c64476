// EncoderCore: one encode of a PCM stream into one catalogue format, on libavcodec and
// libswresample, with no graph around it.
//
//   EncoderCore core;
//   hr = core.Open(input, codec, format);        // SFX_E_ENCODER_OPEN when the encoder refuses
//   hr = core.Write(pcm, bytes);                 // any number of times, any split of the frames
//   ... use core.Output(), then core.ConsumeOutput() ...
//   hr = core.Finish();                          // the rest, padded as the WAV rules ask
//
// Output() holds the bytes to append to the WAV 'data' chunk, packets back to back (for AAC each
// with its ADTS header). FramesConsumed() is the number of source frames taken so far, counted
// at the output rate, without any padding: the value of 'fact'.
//
// Not thread-safe: one thread at a time. FFmpeg's types stay in the implementation.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "codecs/codec_table.h"
#include "codecs/pcm_format.h"

class EncoderCore {
 public:
  // What the opened encoder reports (for tests and for checking the catalogue).
  struct EncoderInfo {
    int frameSize = 0;  // samples per frame; 0 for PCM-like encoders
    int blockAlign = 0;
    int initialPadding = 0;
    bool resampling = false;  // false when the input goes to the encoder unconverted
    int frameSamples = 0;     // samples in each frame the core sends, so in each packet
    // The encoder's sample type, interleaved: input of this type at the output rate and
    // channel count reaches the encoder with no conversion of values.
    PcmSampleType sampleType = PcmSampleType::S16;
  };
  // Finish either makes the stream's length even (the WAV rules), or leaves that to a caller
  // that splices this core's packets into a longer stream.
  enum class EndPadding { Even, None };
  struct PacketStats {
    long long packets = 0;
    long long minBytes = 0;
    long long maxBytes = 0;
    long long totalBytes = 0;  // everything appended to Output() so far, padding included
  };

  EncoderCore();
  ~EncoderCore();
  EncoderCore(const EncoderCore&) = delete;
  EncoderCore& operator=(const EncoderCore&) = delete;

  // Where the encode starts: one that starts inside a longer stream (a segment's) may start the
  // encoder's rate control where it settles (EncoderSettings::settledLambda).
  enum class Start { StreamStart, MidStream };

  // Opens the encoder of the format with its settings and the converter from input.
  // SFX_E_ENCODER_MISSING when this libavcodec lacks the encoder, SFX_E_ENCODER_OPEN when it
  // refuses the settings (or reports a block size other than the format's),
  // SfxTooManyChannels for a source the converter cannot mix down, SFX_E_RESAMPLER_FAILED when
  // the conversion cannot be set up, E_OUTOFMEMORY.
  [[nodiscard]] HRESULT Open(const PcmFormat& input, const CodecDescriptor& codec, const FormatDescriptor& format,
                             Start start = Start::StreamStart);
  bool IsOpen() const;
  void Close();

  // Converts and encodes bytes of input (whole frames or not: a partial frame waits for the
  // next call). The packets that come out are appended to Output().
  [[nodiscard]] HRESULT Write(const BYTE* data, std::size_t size);
  // Drains the converter and the encoder and adds the padding; after it, only Close or Open.
  // framesBefore: where this core's first frame is in the stream its packets are spliced into
  // (a multiple of the frame size), so that a codec of odd-sized blocks ends that stream, not
  // only this core's part of it, on an even block count.
  [[nodiscard]] HRESULT Finish(EndPadding padding = EndPadding::Even, long long framesBefore = 0);

  std::span<const BYTE> Output() const;
  // Where each packet in Output() ends (its ADTS header counted with it), in order.
  std::span<const std::size_t> PacketEnds() const;
  void ConsumeOutput();  // empties Output(), keeping its storage

  long long FramesConsumed() const;
  EncoderInfo Info() const;
  PacketStats Stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
