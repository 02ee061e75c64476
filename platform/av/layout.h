// The one rule that turns a channel count and a speaker mask (WAVE_FORMAT_EXTENSIBLE's
// dwChannelMask, or 0) into an AVChannelLayout, for the decoders and the sample converter.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace av {

// The mask when it names exactly one speaker per channel; else libavutil's default layout of
// the count; where libavutil has none, the first `channels` speakers of the mask's order (up to
// 63); beyond that an unordered layout of the count. *out must be uninitialised or empty; it
// has `channels` channels afterwards. AVERROR(EINVAL) when channels < 1.
[[nodiscard]] int ChannelLayout(int channels, std::uint64_t mask, AVChannelLayout* out);

}  // namespace av
