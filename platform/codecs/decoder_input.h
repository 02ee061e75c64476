// DecoderInput: what the audio decoder needs to know about a compressed stream, read from the
// media type that the WAVE parser or the demultiplexer offers.
//
//   DecoderInput in;
//   hr = DecoderInputFromMediaType(mt, &in);   // VFW_E_TYPE_NOT_ACCEPTED for PCM, float, video
//
// A WAVE format block (FORMAT_WaveFormatEx) is a byte stream: the decoder cuts it into packets
// itself. An AV_STREAM_FORMAT block (FORMAT_AvStream) comes one packet per sample.
#pragma once

#include <cstdint>
#include <vector>

#include "dshow/mediatypes.h"

struct DecoderInput {
  int codecId = 0;  // AVCodecID
  std::uint32_t codecTag = 0;
  WORD formatTag = 0;  // the WAVE format tag, for messages; 0 when the stream has none
  int channels = 0;
  int sampleRate = 0;
  int blockAlign = 0;
  int bitsPerCodedSample = 0;
  int bitsPerRawSample = 0;
  int rawSampleFormat = -1;  // AVSampleFormat of raw PCM, or -1
  int frameSize = 0;
  std::int64_t bitRate = 0;
  std::uint64_t channelMask = 0;  // 0: the default layout of the count
  std::vector<BYTE> extradata;
  bool packetized = false;  // every sample holds exactly one packet
  long long skipStart = 0;  // frames the stream says to drop at the start (encoder delay)
  long long skipEnd = 0;    // frames it says to drop at the end (padding)
  // The frames the container declares (not a length to cut at: it may be rounded), or -1.
  long long declaredFrames = -1;
};

// VFW_E_TYPE_NOT_ACCEPTED for anything that is not compressed audio with a codec the decoder
// knows (uncompressed WAVE formats included: they need no decoder), VFW_E_INVALIDMEDIATYPE for
// a block that is short or inconsistent.
[[nodiscard]] HRESULT DecoderInputFromMediaType(const AM_MEDIA_TYPE& mt, DecoderInput* out);
