/*
 * Counts which decoded frames to drop at the start, past a set length and at the end. Keep adds
 * the frames it admits to released_, while OnPacketTimes and Finish take end trims back out. The
 * excess of released_ over the timeline's end is the timed trim.
 */
#include "codecs/decoder_trim.h"

#include <algorithm>

namespace {

// What the packets' stop times may hold back: this many of the largest packet's output. An end
// trim is part of the last packet or two.
constexpr long long kHeldPackets = 4;

}  // namespace

void DecoderTrim::RaiseSkip(long long frames) {
  // With 312 already trimmed, raising to 1105 leaves 793 to drop.
  if (released_ == 0) skip_ = std::max(skip_, frames - trimmed_);
}

long long DecoderTrim::OnPacketTimes(long long start, long long stop, long long framesHeld) {
  if (!s_.timed) return 0;
  if (!timeline_) timeline_.emplace(rate_);
  long long cut = 0;
  if (timeline_->Breaks(start)) {
    const long long trim = TimedTrim();
    // Must precede Add, while End still belongs to the old run. A trim that does not fit is
    // skipped whole.
    if (trim > 0 && trim <= Bound() && trim <= framesHeld) cut = trim;
    released_ -= cut;
    trimmed_ += cut;
  }
  timeline_->Add(start, stop);
  return cut;
}

DecoderTrim::Kept DecoderTrim::Keep(long long appended) {
  Kept k;
  k.dropFront = std::min(appended, skip_);
  skip_ -= k.dropFront;
  trimmed_ += k.dropFront;
  k.keep = appended - k.dropFront;
  // With length 1000 and 840 released, 160 of the next 1152 stay.
  if (s_.length >= 0 && released_ + k.keep > s_.length) k.keep = std::max(0LL, s_.length - released_);
  released_ += k.keep;
  return k;
}

void DecoderTrim::OnPacketDecoded(long long frames) { largestPacket_ = std::max(largestPacket_, frames); }

long long DecoderTrim::Bound() const { return kHeldPackets * largestPacket_; }

long long DecoderTrim::TimedTrim() const {
  if (!timeline_ || timeline_->End() < 0) return 0;
  return std::max(0LL, released_ - timeline_->End());
}

long long DecoderTrim::Held(long long framesInOutput) const {
  // An oversized timed trim is capped here, but ignored in Finish.
  return std::clamp(std::max(s_.skipEnd, std::min(TimedTrim(), Bound())), 0LL, framesInOutput);
}

long long DecoderTrim::Finish(long long framesInOutput) {
  const long long timed = TimedTrim();
  const long long cut = std::clamp(std::max(s_.skipEnd, timed <= Bound() ? timed : 0), 0LL, framesInOutput);
  released_ -= cut;
  trimmed_ += cut;
  return cut;
}
