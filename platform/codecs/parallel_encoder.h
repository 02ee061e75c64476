// ParallelEncoder: one encode of a PCM stream cut into segments of whole encoder frames, each
// encoded by its own EncoderCore on a pool of workers and spliced back, in order, into the
// stream a serial encode makes (see SegmentPlan and the codec's SegmentSplice).
//
//   ParallelEncoder enc;
//   hr = enc.Open(input, codec, format, serialCore.Info(), workers, ScheduleSegments(...));
//   hr = enc.Write(pcm, bytes);   // may wait while the held input or the window is full
//   ... use enc.Output(), then enc.ConsumeOutput() ...
//   hr = enc.Finish();            // waits for every segment; the end padded as the WAV rules ask
//
// The input is held in chunks of a few hundred milliseconds, each shared by every segment whose
// input it overlaps (a segment's pre-roll is the tail of the one before it, not a copy). A
// segment starts as soon as its first chunk is there and its worker encodes chunk by chunk,
// dropping each as it goes, so the chunks alive are the input that is still to be encoded:
// Write waits while they hold more than the schedule's budget (unless no segment could then
// finish without more input). The schedule's window bounds the segments in flight. On warm
// lanes (the schedule's lanes) the segments of one lane go to one worker at a time in turn, and
// its core stays open from one to the next (see SegmentPlan).
//
// When the encoder's rate is the input's, each worker's core converts its own segment (layout and
// sample type, which look at one frame at a time), and the chunks hold the input's own bytes; a
// resampler carries state from one segment to the next, so input at another rate is converted
// here, serially, by the SampleConverter the serial encode's core uses, into the encoder's sample
// type interleaved, and the workers only encode.
//
// Write, Finish, Output, ConsumeOutput and Close run on the owner's (streaming) thread; Abort
// on any thread. No exception leaves a method.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "codecs/codec_table.h"
#include "codecs/encoder_core.h"
#include "codecs/pcm_format.h"
#include "codecs/sample_converter.h"
#include "codecs/segment_plan.h"
#include "codecs/worker_pool.h"

class SegmentPackets;

class ParallelEncoder {
 public:
  // The frames of one chunk of held input; a worker feeds its core one chunk at a time and looks
  // for an abort in between. Four times as many frames saved the reading thread a few ms of
  // 50 on 600 s of IMA ADPCM, but on 15 cores the workers then waited longer for their input and
  // the chunks alive held 3-4 MiB more.
  static constexpr std::size_t kChunkFrames = 16384;

  ParallelEncoder();
  ~ParallelEncoder();  // Close
  ParallelEncoder(const ParallelEncoder&) = delete;
  ParallelEncoder& operator=(const ParallelEncoder&) = delete;

  // serial: what a serial core opened with the same input and format reports (its sample type
  // and frame size). codec and format must outlive the encode (the catalogue's do).
  // Starts the workers; E_OUTOFMEMORY when they cannot be started, the core's errors otherwise.
  [[nodiscard]] HRESULT Open(const PcmFormat& input, const CodecDescriptor& codec, const FormatDescriptor& format,
                             const EncoderCore::EncoderInfo& serial, int workers, const SegmentSchedule& schedule);
  bool IsOpen() const { return open_; }
  // Ends the encode at once and joins the workers.
  void Close();

  // Takes bytes of input (converted here unless the workers convert) and sends out every
  // segment they complete. VFW_E_WRONG_STATE once aborted; a worker's failure
  // (SFX_E_ENCODER_FAILED, E_OUTOFMEMORY) as soon as it is known.
  [[nodiscard]] HRESULT Write(const BYTE* data, std::size_t size);
  [[nodiscard]] HRESULT Finish();

  // The spliced stream's bytes not taken yet, and the source frames (at the output rate) that
  // everything output so far covers.
  std::span<const BYTE> Output() const { return output_; }
  void ConsumeOutput();
  long long FramesConsumed() const { return framesCovered_; }
  long long SegmentFrames() const { return plan_.Length(); }
  // The most bytes of input held at once so far (the chunks alive), for tests.
  long long PeakHeldBytes() const;

  // The bytes of one sample frame that the segments hold: the input's own where the workers
  // convert, else the converted frame's.
  static int HeldFrameBytes(const PcmFormat& input, const FormatDescriptor& format,
                            const EncoderCore::EncoderInfo& serial);

  // Any thread: the workers stop at their next chunk, a waiting Write or Finish returns
  // VFW_E_WRONG_STATE, and nothing more is encoded until the next Open.
  void Abort();

 private:
  struct Chunk;
  struct Segment;
  struct Lane;
  using ChunkRef = std::shared_ptr<const Chunk>;

  static bool ConvertsInWorkers(const PcmFormat& input, const FormatDescriptor& format);
  static PcmFormat ConvertedFormat(const FormatDescriptor& format, const EncoderCore::EncoderInfo& serial);
  // Appends input (in held_'s layout) to the chunk being filled and hands on each full one.
  [[nodiscard]] HRESULT TakeHeld(const BYTE* data, std::size_t size);
  [[nodiscard]] HRESULT Publish();  // the filled chunk's whole frames to every segment they are input of
  [[nodiscard]] HRESULT OpenSegment(long long index);
  [[nodiscard]] HRESULT WaitForRoom();
  bool AnySegmentCanFinish() const;  // under lock_
  [[nodiscard]] HRESULT Collect(bool wait, std::size_t untilInFlight);
  void SpliceCollected();                     // collected_ onto the output, in order; may throw std::bad_alloc
  void Encode(Segment& segment, Lane* lane);  // a worker's job; lane: its warm encoder, if any
  void RunLane(Lane& lane);                   // a lane's job: its queued segments in order
  [[nodiscard]] HRESULT NextChunk(Segment& segment, ChunkRef* chunk);
  void WakeLocked(Segment& segment);  // under lock_: its worker, if it waits for input
  [[nodiscard]] HRESULT EncodeSegment(Segment& segment, EncoderCore& core, SegmentPackets& packets, bool keepOpen);
  [[nodiscard]] HRESULT QueueOnLane(const std::shared_ptr<Segment>& segment);
  std::shared_ptr<Chunk> NewChunk(long long start);
  void Release(Chunk* chunk);  // the chunks' deleter: any thread, never under lock_

  const CodecDescriptor* codec_ = nullptr;
  const FormatDescriptor* format_ = nullptr;
  bool convertInWorkers_ = false;
  PcmFormat held_;  // what the chunks hold and the workers' cores read
  SegmentPlan plan_;
  std::size_t window_ = 2;  // segments in flight at most
  std::size_t chunkBytes_ = 0;
  std::size_t heldBudget_ = 0;
  bool trimAfterSegments_ = false;
  bool open_ = false;

  // Streaming thread only.
  SampleConverter converter_;     // unless the workers convert
  SampleConverter::Sink toHeld_;  // TakeHeld
  std::shared_ptr<Chunk> filling_;
  long long heldFrames_ = 0;  // frames handed on to the segments so far
  long long nextSegment_ = 0;
  std::vector<std::shared_ptr<Segment>> collected_;  // Collect's finished segments, room for the window
  std::vector<BYTE> output_;
  long long outputBefore_ = 0;               // bytes already consumed, for the stream's parity
  std::optional<std::size_t> lastPacketAt_;  // in output_
  long long framesCovered_ = 0;
  long long streamFrames_ = 0;  // the whole stream's frames, known at Finish

  // Shared with the workers, under lock_. A chunk reference is never dropped under lock_ (its
  // deleter takes the lock).
  mutable std::mutex lock_;
  std::condition_variable changed_;                // for the streaming thread: a segment done, a chunk freed
  std::deque<std::shared_ptr<Segment>> inFlight_;  // in stream order
  std::size_t heldBytes_ = 0;                      // the chunks alive
  std::size_t peakHeldBytes_ = 0;
  std::vector<std::vector<BYTE>> spare_;        // buffers of freed chunks, for the next ones
  std::vector<std::vector<BYTE>> spareOutput_;  // buffers of segments gone out, for the next ones
  std::size_t spareOutputBytes_ = 0;            // their room
  std::vector<std::unique_ptr<Lane>> lanes_;    // plan_.Lanes() of them; each core its lane's job's
  std::atomic<bool> aborted_{false};
  std::atomic<HRESULT> failure_{S_OK};  // the first worker failure
  CWorkerPool pool_;
};
