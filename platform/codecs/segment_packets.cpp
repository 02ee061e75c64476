/*
 * Sorts packets by a count that runs across calls into kept bytes and a tail, which are joined
 * only for the last segment.
 */
#include "codecs/segment_packets.h"

void SegmentPackets::Take(std::span<const BYTE> bytes, std::span<const std::size_t> ends) {
  std::size_t begin = 0;
  for (const std::size_t end : ends) {
    if (packets_ >= dropped_) {
      // With 4 dropped and 10 kept, packets 4 to 13 are kept and 14 onwards go to the tail.
      const bool kept = packets_ < dropped_ + kept_;
      std::vector<BYTE>& to = kept ? kept_bytes_ : tail_;
      (kept ? keptLastAt_ : tailLastAt_) = to.size();
      to.insert(to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    begin = end;
    ++packets_;
  }
}

std::vector<BYTE> SegmentPackets::Finish(bool last, std::optional<std::size_t>* lastPacketAt) {
  std::vector<BYTE> out = std::move(kept_bytes_);
  *lastPacketAt = keptLastAt_;
  if (last && !tail_.empty()) {
    *lastPacketAt = out.size() + *tailLastAt_;
    // The offset above needs the size of out before this insert grows it.
    out.insert(out.end(), tail_.begin(), tail_.end());
  }
  kept_bytes_.clear();
  tail_ = {};
  return out;
}
