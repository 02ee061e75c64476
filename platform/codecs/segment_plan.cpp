#include "codecs/segment_plan.h"

#include <algorithm>

SegmentPlan::SegmentPlan(int frameSize, long long segmentFrames, SegmentSplice splice, int lanes)
    : frame_(std::max(1, frameSize)),
      length_(std::max<long long>(1, segmentFrames / frame_) * frame_),
      preRoll_(std::max(0, splice.preRoll)),
      warmPreRoll_(std::max(0, splice.warmPreRoll)),
      postRoll_(std::max(0, splice.postRoll)),
      lanes_(splice.warmPreRoll > 0 ? std::max(0, lanes) : 0) {}

long long SegmentPlan::InputStart(long long i) const {
  const int preRoll = Warm(i) ? warmPreRoll_ : preRoll_;
  return std::max(0LL, Start(i) - static_cast<long long>(preRoll) * frame_);
}

namespace {

// Warm lanes: on a stream of known length, as many lanes as have each at least a pre-roll's worth
// of the stream (a lane's new encoder costs its pre-roll and warm-up whatever it then encodes),
// and a whole number of segments per lane, so that the lanes end together.
SegmentSchedule ScheduleWarmLanes(const SegmentSplice& splice, long long shortest, int frameSize, int workers,
                                  long long streamFrames) {
  const std::size_t window = 2 * static_cast<std::size_t>(workers);
  if (streamFrames <= 0) return {shortest, window, kWarmHeldBudget, workers};
  const long long frame = std::max(1, frameSize);
  const long long preRoll = std::max(1LL, static_cast<long long>(splice.preRoll) * frame);
  const int lanes = static_cast<int>(std::clamp(streamFrames / preRoll, 2LL, static_cast<long long>(workers)));
  const long long count = (streamFrames + lanes * shortest - 1) / (lanes * shortest) * lanes;
  // Rounded up to whole frames, so that count segments cover the stream with no sliver left over.
  const long long length = ((streamFrames + count - 1) / count + frame - 1) / frame * frame;
  return {length, window, kWarmHeldBudget, lanes};
}

}  // namespace

SegmentSchedule ScheduleSegments(const SegmentSplice& splice, int fixedMilliseconds, int rate, int frameSize,
                                 int frameBytes, int workers, long long streamFrames) {
  workers = std::max(1, workers);
  const auto framesOf = [rate](long long ms) { return std::max<long long>(1, ms * rate / 1000); };
  const long long shortest = framesOf(fixedMilliseconds > 0 ? fixedMilliseconds : splice.segmentMilliseconds);
  if (splice.warmPreRoll > 0) {
    if (fixedMilliseconds > 0) return {shortest, 2 * static_cast<std::size_t>(workers), kWarmHeldBudget, workers};
    return ScheduleWarmLanes(splice, shortest, frameSize, workers, streamFrames);
  }
  if (fixedMilliseconds > 0 || splice.longestSegmentMilliseconds <= 0 || streamFrames <= 0)
    return {shortest, 2 * static_cast<std::size_t>(workers)};
  // Rounds per worker: as few as keep each segment within the longest, and the input the reader
  // has passed when the last worker's segment starts (the segments before it) within twice the
  // budget, half of which the first workers encode while the reader waits.
  const std::size_t window = static_cast<std::size_t>(workers) + 1;
  const long long budgeted = 2 * kHeldInputBudget / (std::max(1LL, workers - 1LL) * std::max(1, frameBytes));
  const long long longest = std::max(shortest, std::min(framesOf(splice.longestSegmentMilliseconds), budgeted));
  const long long rounds = (streamFrames + workers * longest - 1) / (workers * longest);
  const long long count = rounds * workers;
  // Rounded up to whole frames, so that count segments cover the stream: rounded down, a sliver
  // would be left for one more segment, which pays a whole pre-roll and warm-up after the rest.
  const long long frame = std::max(1, frameSize);
  const long long perSegment = (streamFrames + count - 1) / count;
  const long long length = (std::max(shortest, perSegment) + frame - 1) / frame * frame;
  return {length, window};
}
