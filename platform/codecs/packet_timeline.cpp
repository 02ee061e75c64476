/*
 * Shifts packet times by a running offset that changes only at a discontinuity.
 */
#include "codecs/packet_timeline.h"

#include <algorithm>

PacketTimeline::PacketTimeline(long long rate) : back_(std::max(1LL, rate / 100)), gap_(std::max(1LL, rate)) {}

bool PacketTimeline::Breaks(long long start) const {
  if (end_ < 0) return false;
  const long long at = start + offset_;
  return at < lastStop_ - back_ || at > lastStop_ + gap_;
}

void PacketTimeline::Add(long long start, long long stop) {
  if (stop < start) return;
  // With offset_ 0, a restart at 0 after a stop at 96000 makes it 96000.
  if (Breaks(start)) offset_ += lastStop_ - (start + offset_);
  lastStop_ = stop + offset_;
  // A small step back may lower lastStop_, but never end_.
  end_ = std::max(end_, lastStop_);
}
