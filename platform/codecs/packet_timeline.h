// PacketTimeline: where a packetized stream's packets end, in frames, on one continuous time
// line, so that the decoder can cut an end trim (a last packet shorter than its frame) without
// ever taking a restart of the times for padding.
//
//   PacketTimeline t(48000);
//   t.Add(start, stop);        // each timed packet's frames, as the container gives them
//   t.End();                   // the latest stop so far, -1 before the first
//
// Times that jump back (two files joined: the second starts again at 0) or far ahead (a gap of
// more than a second) are taken as a discontinuity: the packet continues where the previous
// one stopped. Packets without a duration say nothing about the end and are left out.
#pragma once

class PacketTimeline {
 public:
  explicit PacketTimeline(long long rate);
  // True when a packet starting at start would be a discontinuity: what the stream so far
  // holds past End() is then its own end trim, due before the packet goes on.
  bool Breaks(long long start) const;
  void Add(long long start, long long stop);
  long long End() const { return end_; }

 private:
  long long back_;  // a step back of at most this much is jitter, not a restart
  long long gap_;   // a step forward of more than this is a discontinuity
  long long offset_ = 0;
  long long lastStop_ = 0;
  long long end_ = -1;
};
