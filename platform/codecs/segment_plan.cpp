#include "codecs/segment_plan.h"

#include <algorithm>

CSegmentPlan::CSegmentPlan(int frameSize, long long segmentFrames, SegmentSplice splice)
    : frame_(std::max(1, frameSize)),
      length_(std::max<long long>(1, segmentFrames / frame_) * frame_),
      preRoll_(std::max(0, splice.preRoll)),
      postRoll_(std::max(0, splice.postRoll)) {}

long long CSegmentPlan::InputStart(long long i) const {
  return std::max(0LL, Start(i) - static_cast<long long>(preRoll_) * frame_);
}
