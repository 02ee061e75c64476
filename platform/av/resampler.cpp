/*
 * Allocates and initialises a SwrContext under a local owner, and hands it to the caller only
 * after both steps succeed, replacing whatever *out held.
 */
#include "av/resampler.h"

namespace av {

int MakeResampler(AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate, AVChannelLayout& inLayout,
                  AVSampleFormat inFormat, int inRate, SwrPtr* out) {
  SwrContext* made = nullptr;
  int err = swr_alloc_set_opts2(&made, &outLayout, outFormat, outRate, &inLayout, inFormat, inRate, 0, nullptr);
  SwrPtr swr(made);  // freed on every failure below
  if (err < 0) return err;
  err = swr_init(swr.get());
  if (err < 0) return err;
  *out = std::move(swr);
  return 0;
}

}  // namespace av
