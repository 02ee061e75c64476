// A libswresample context made and initialised in one step, so that no caller frees a
// half-made one by hand.
//
//   av::SwrPtr swr;
//   if (av::MakeResampler(outLayout, outFormat, outRate, inLayout, inFormat, inRate, &swr) < 0) ...
#pragma once

#include "av/holders.h"

namespace av {

// 0, or the AVERROR of making or initialising the context (*out then stays as it was). The
// layouts are not changed (libswresample takes them by non-const pointer).
[[nodiscard]] int MakeResampler(AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                                AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate, SwrPtr* out);

}  // namespace av
