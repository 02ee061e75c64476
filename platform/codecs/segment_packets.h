// SegmentPackets: the splice of one segment's encoder output, packet by packet as it comes. The
// first `dropped` packets are pre-roll and go; the next `kept` are the segment's own; any after
// them (the post-roll, or the rest of the stream when the segment is the last) wait aside until
// it is known whether the segment is the last, which alone keeps them.
//
//   SegmentPackets packets(plan.DroppedPackets(i), plan.KeptPackets());
//   packets.Take(core.Output(), core.PacketEnds()); core.ConsumeOutput();   // after every write
//   ... once the input ended: if (!last && !packets.HasAllKept()) the stream cannot be cut
//   std::vector<BYTE> out = packets.Finish(last, &lastPacketAt);
//
// One packet per encoder frame is what makes the splice a packet count (see SegmentPlan).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "com/hresult.h"

class SegmentPackets {
 public:
  SegmentPackets(long long dropped, long long kept) : dropped_(dropped), kept_(kept) {}

  // Room for about this many kept bytes, so that the buffer rarely grows while it is filled.
  void Reserve(std::size_t bytes) { kept_bytes_.reserve(bytes); }
  // Before the first Take: the kept bytes go into this buffer (emptied), whose room is reused.
  void UseBuffer(std::vector<BYTE>&& buffer) {
    kept_bytes_ = std::move(buffer);
    kept_bytes_.clear();
  }
  // Packets back to back in bytes, ends[k] the end of packet k. May throw std::bad_alloc.
  void Take(std::span<const BYTE> bytes, std::span<const std::size_t> ends);

  long long Packets() const { return packets_; }  // seen so far, dropped ones counted
  bool HasAllKept() const { return packets_ >= dropped_ + kept_; }

  // The bytes that go out: the kept packets, and for the last segment everything after them.
  // *lastPacketAt: where the last packet of those starts, if any. May throw std::bad_alloc.
  std::vector<BYTE> Finish(bool last, std::optional<std::size_t>* lastPacketAt);

 private:
  long long dropped_;
  long long kept_;
  long long packets_ = 0;
  std::vector<BYTE> kept_bytes_;
  std::optional<std::size_t> keptLastAt_;
  std::vector<BYTE> tail_;
  std::optional<std::size_t> tailLastAt_;
};
