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
// and a whole number of segments per lane, so that the lanes end together. The reader holds the
// input of the whole first round, so that the last lanes do not wait for the first ones to start
// (600 s on 15 workers: 13 % less wall time than with 8 MiB held); the segments are as long as
// keeps that input within 1.5 times kWarmHeldBudget, as each costs a warm pre-roll (600 s on 8
// workers: segments of 8 s instead of 5, some 2 % less CPU; filling twice kWarmHeldBudget on 15
// workers peaked at 65 MiB).
SegmentSchedule ScheduleWarmLanes(const SegmentSplice& splice, long long shortest, bool fixed, int frameSize,
                                  int frameBytes, int workers, long long streamFrames) {
  const long long frame = std::max(1, frameSize);
  const long long bytes = std::max(1, frameBytes);
  const long long preRoll = static_cast<long long>(std::max(0, splice.preRoll)) * frame;
  int lanes = workers;
  long long length = shortest;
  if (!fixed) {
    if (streamFrames > 0)
      lanes = static_cast<int>(std::clamp(streamFrames / std::max(1LL, preRoll), 2LL, static_cast<long long>(workers)));
    length = std::max(shortest, (3 * kWarmHeldBudget / 2 / bytes - preRoll) / lanes / frame * frame);
  }
  if (!fixed && streamFrames > 0) {
    const long long count = (streamFrames + lanes * length - 1) / (lanes * length) * lanes;
    // Rounded up to whole frames, so that count segments cover the stream with no sliver left over.
    length = ((streamFrames + count - 1) / count + frame - 1) / frame * frame;
  }
  const long long firstRound = (lanes * length + preRoll) * bytes;
  const long long budget = std::clamp(firstRound, kWarmHeldBudget, 2 * kWarmHeldBudget);
  return {length, 2 * static_cast<std::size_t>(workers), budget, lanes};
}

}  // namespace

SegmentSchedule ScheduleSegments(const SegmentSplice& splice, int fixedMilliseconds, int rate, int frameSize,
                                 int frameBytes, int workers, long long streamFrames) {
  workers = std::max(1, workers);
  const auto framesOf = [rate](long long ms) { return std::max<long long>(1, ms * rate / 1000); };
  const long long shortest = framesOf(fixedMilliseconds > 0 ? fixedMilliseconds : splice.segmentMilliseconds);
  if (splice.warmPreRoll > 0)
    return ScheduleWarmLanes(splice, shortest, fixedMilliseconds > 0, frameSize, frameBytes, workers, streamFrames);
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
