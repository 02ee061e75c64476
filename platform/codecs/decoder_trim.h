// DecoderTrim: which decoded frames a stream keeps, counted in frames only (the decoder core
// moves the bytes): the priming to drop at the start, the stated length to cut at, and the end
// trim that the stated padding or the packets' stop times give, held back until it is known.
//
//   DecoderTrim trim({.skipStart = 312, .length = -1, .timed = true}, 48000);
//   trim.OnPacketTimes(start, stop, framesHeld);  // before each timed packet: frames to cut now
//   const auto kept = trim.Keep(appended);         // after each conversion: drop front, keep
//   trim.OnPacketDecoded(frames);                  // what one packet gave
//   trim.Held(framesInOutput);                     // not to be released yet
//   trim.Finish(framesInOutput);                   // frames to drop from the end
//
// What the stop times hold back is bounded (four of the largest packet's output): times that
// stall or lag the audio never make the stream padding, and at the end a trim larger than
// that bound is taken for such times, not for padding, and nothing is cut.
#pragma once

#include <optional>

#include "codecs/packet_timeline.h"

class DecoderTrim {
 public:
  struct Statement {
    long long skipStart = 0;  // priming, frames
    long long skipEnd = 0;    // padding, frames
    long long length = -1;    // the frames to keep at most, or -1
    bool timed = false;       // packets whose stop times may end the stream early
  };
  struct Kept {
    long long dropFront = 0;  // of the appended frames, the first these many go
    long long keep = 0;       // then these many stay; the rest go
  };

  DecoderTrim() = default;
  DecoderTrim(const Statement& s, long long rate) : s_(s), skip_(s.skipStart), rate_(rate) {}

  // Before any frame is kept: a larger priming than stated (the decoder's own, a first packet
  // before time 0).
  void RaiseSkip(long long frames);
  // A timed packet's frames; returns the frames to cut from the end of what is held now (the
  // end trim of a first file when a second one joined on starts its times again).
  long long OnPacketTimes(long long start, long long stop, long long framesHeld);
  Kept Keep(long long appended);
  void OnPacketDecoded(long long frames);
  long long Held(long long framesInOutput) const;
  long long Finish(long long framesInOutput);

  long long Released() const { return released_; }
  long long Trimmed() const { return trimmed_; }
  long long LargestPacket() const { return largestPacket_; }

 private:
  long long Bound() const;
  long long TimedTrim() const;

  Statement s_;
  long long skip_ = 0;  // still to drop at the start
  long long rate_ = 1;
  long long released_ = 0;  // kept so far
  long long trimmed_ = 0;   // dropped as priming or padding
  long long largestPacket_ = 0;
  std::optional<PacketTimeline> timeline_;
};
