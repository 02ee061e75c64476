// SegmentPlan: where segment i of a segment-parallel encode starts and ends, what its encoder
// is fed, and which of its packets the splice keeps. All positions are sample frames of the
// converted stream (the encoder's rate), every boundary a multiple of the frame size F.
//
//   SegmentPlan plan(1152, 3 * 44100, {true, 4, 1});
//   plan.InputStart(i) .. plan.InputEnd(i)     // fed to segment i's encoder
//   plan.DroppedPackets(i), plan.KeptPackets()  // the splice
//
// Segment i covers [i·L, (i+1)·L). Its encoder starts K frames early (fewer for the first
// segments) and runs P frames past the end; packet f of its output is global frame
// f + InputStart(i)/F, because the encoder delay is the same in every segment.
//
// With lanes (a codec's warmPreRoll): lane w's one encoder encodes segments w, w + lanes, ...
// in turn, carrying its rate control from each to the next; only the first segment of a lane
// starts a new encoder, so only those take the pre-roll K, the others the codec's warm one. A
// warm encoder still holds the frames its packets lag behind (the caller counts them).
#pragma once

#include <cstddef>

#include "codecs/codec_table.h"

class SegmentPlan {
 public:
  SegmentPlan() = default;
  // segmentFrames is rounded down to whole frames, at least one. lanes: 0, or the workers that
  // keep their encoders from segment to segment (used only when the codec has a warm pre-roll).
  SegmentPlan(int frameSize, long long segmentFrames, SegmentSplice splice, int lanes = 0);

  int FrameSize() const { return frame_; }
  long long Length() const { return length_; }
  long long Start(long long i) const { return i * length_; }
  long long End(long long i) const { return (i + 1) * length_; }
  long long InputStart(long long i) const;
  int Lanes() const { return lanes_; }
  // The lane that encodes segment i, and whether its encoder comes warm from the lane's last one.
  int LaneOf(long long i) const { return lanes_ > 0 ? static_cast<int>(i % lanes_) : 0; }
  bool Warm(long long i) const { return lanes_ > 0 && i >= lanes_; }
  // For a segment that is not the last; the last is fed to the end of the stream.
  long long InputEnd(long long i) const { return End(i) + static_cast<long long>(postRoll_) * frame_; }
  long long DroppedPackets(long long i) const { return (Start(i) - InputStart(i)) / frame_; }
  long long KeptPackets() const { return length_ / frame_; }
  // Segment i can go out as a segment that is not the last once the stream holds more frames
  // than its input needs: then a later segment surely follows it, and the last segment, which
  // keeps the encoder's tail, always holds at least one frame of its own.
  bool ReadyBefore(long long i, long long available) const { return available > InputEnd(i); }

 private:
  int frame_ = 1;
  long long length_ = 1;
  int preRoll_ = 0;
  int warmPreRoll_ = 0;
  int postRoll_ = 0;
  int lanes_ = 0;
};

// The most input that a segment-parallel encode holds for its segments, in bytes: the stream's
// reader waits above it until the workers have encoded some. So on many cores and a long stream
// the segments get shorter rather than the encode taking the whole stream into memory.
inline constexpr long long kHeldInputBudget = 56LL << 20;

// How a stream is cut and worked on: the segments' length, how many may be in flight and how
// much input they may hold.
struct SegmentSchedule {
  long long segmentFrames = 1;              // at the encoder's rate, before rounding to whole frames
  std::size_t window = 2;                   // segments in flight, encoding or waiting to go out in order
  long long heldBudget = kHeldInputBudget;  // bytes
  int lanes = 0;                            // workers that keep their encoders (SegmentPlan), or 0
};

// The least input an encode on warm lanes holds, and half the most: its segments are short and
// interleaved, so the reader need not run far ahead of the workers, only hold the first round.
inline constexpr long long kWarmHeldBudget = 8LL << 20;

// fixedMilliseconds: the tuning's length, or 0 for the codec's. frameSize: the encoder's frame.
// frameBytes: one sample frame as the segments hold it (ParallelEncoder::HeldFrameBytes).
// streamFrames: the stream's length at the encoder's rate, or 0 when unknown. Short fixed
// segments get two per worker in flight, so a worker always has the next one; so do warm lanes
// (a codec's warmPreRoll), whose segments are at most the codec's length, a whole number of
// them per lane where the length is known, on no more lanes than have a pre-roll's worth of the
// stream each. The long balanced ones (the codec's longestSegmentMilliseconds) get one per worker
// and one waiting, as they are few and end together, and are kept short enough that the input
// before the last worker's segment is at most twice kHeldInputBudget: the reader waits for the
// first workers to encode half of it, so the last ones start late by less than a second round of
// segments would cost them in warm-up.
SegmentSchedule ScheduleSegments(const SegmentSplice& splice, int fixedMilliseconds, int rate, int frameSize,
                                 int frameBytes, int workers, long long streamFrames);
