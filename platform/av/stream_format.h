// The one conversion between libavcodec's AVCodecParameters and the engine's stream format (an
// AV_STREAM_FORMAT block followed by the codec's extradata, see dshow/av_stream_format.h): the
// demultiplexer writes the block from a stream's parameters, the audio decoder reads it back.
//
//   std::vector<BYTE> block;
//   hr = av::StreamFormatFromParameters(*st->codecpar, {st->time_base, samples}, &block);
//   ...
//   av::CodecParametersPtr par(avcodec_parameters_alloc());
//   hr = av::ParametersFromStreamFormat(mt.pbFormat, mt.cbFormat, par.get(), &timing);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
}

#include "com/types.h"

namespace av {

// What the block carries beside the codec's parameters: the stream's time base and its length
// in samples at its sample rate (-1 when unknown).
struct StreamTiming {
  AVRational timeBase{0, 1};
  std::int64_t durationSamples = -1;
};

// The block for par: every value clamped into its field; wFormatTag the codec's WAVE tag (0 when
// it has none), nAvgBytesPerSec the bit rate / 8. E_OUTOFMEMORY.
[[nodiscard]] HRESULT StreamFormatFromParameters(const AVCodecParameters& par, const StreamTiming& timing,
                                                 std::vector<BYTE>* block);

// The parameters a block describes (par's own are replaced; an audio type always). The channel
// layout is the mask when it names one speaker per channel, else an unordered layout of the
// count. VFW_E_INVALIDMEDIATYPE for a block shorter than its header or its extradata;
// E_OUTOFMEMORY. timing may be null.
[[nodiscard]] HRESULT ParametersFromStreamFormat(const BYTE* block, std::size_t size, AVCodecParameters* par,
                                                 StreamTiming* timing);

}  // namespace av
