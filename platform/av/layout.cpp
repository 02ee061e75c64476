/*
 * Settles on a layout in three steps: the caller's mask, libavutil's default, then a mask built
 * from the lowest bits.
 */
#include "av/layout.h"

#include <bit>

extern "C" {
#include <libavutil/error.h>
}

namespace av {

int ChannelLayout(int channels, std::uint64_t mask, AVChannelLayout* out) {
  if (channels < 1) return AVERROR(EINVAL);
  if (mask != 0 && std::popcount(mask) == channels && av_channel_layout_from_mask(out, mask) == 0) return 0;
  av_channel_layout_default(out, channels);
  // From 64 channels the shift below would exceed the 64-bit mask, so the default stays.
  if (out->order == AV_CHANNEL_ORDER_NATIVE || channels >= 64) return 0;
  // libswresample rematrixes only between ordered layouts: give the count one.
  av_channel_layout_uninit(out);
  const int err = av_channel_layout_from_mask(out, (std::uint64_t{1} << channels) - 1);
  if (err < 0) av_channel_layout_default(out, channels);
  return 0;
}

}  // namespace av
