// CCoreTransformFilter: a transform whose work is done by a core (an encoder, a decoder), after
// GStreamer's GstBaseTransform. For each sample that arrives, and once more at the end of the
// stream, the base writes to the core under the stream lock, cuts what the core gave into
// samples, lets go of the lock and only then delivers them: never a peer called under a lock.
//
//   class CMyCodec final : public CCoreTransformFilter {
//     bool CoreIsOpen() override { return core_.IsOpen(); }
//     HRESULT WriteToCore(const BYTE* data, std::size_t n, IMediaSample*) override { return core_.Write(data, n); }
//     HRESULT FinishCore() override { return core_.Finish(); }
//     CoreOutput PeekCoreOutput() override { return {core_.Output(), core_.FramesDone()}; }
//     void ConsumeCoreOutput() override { core_.ConsumeOutput(); }
//     HRESULT OnActive() override {   // open the core, then, under StreamLock():
//       StartOutput(rate, blockAlign, 256 * 1024);
//     }
//   };
//
// Each sample carries, as its media times, the output frames it covers, from the end of the
// previous sample to its own end, and the same span as reference times at the output rate.
//
// A filter whose core runs ahead of a slow downstream (a decoder before an encoder) calls
// DeliverThroughQueue() in its constructor: its output, NewSegment, the metadata and the end of
// stream then go out on a DeliveryQueue's thread, in the order they came, while the streaming
// thread goes on with the core; the output is then cut once 64 KiB have gathered, so that a
// handover between the threads carries a few packets. A refusal downstream comes back on the
// next sample or at the end; the end's hooks run once everything before them went out.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "dshow/delivery_queue.h"
#include "dshow/transform_filter.h"

class CCoreTransformFilter : public CTransformFilter {
 public:
  using CTransformFilter::CTransformFilter;

  // Streaming thread. VFW_E_WRONG_STATE while the core is closed.
  [[nodiscard]] HRESULT ProcessInput(IMediaSample* sample) final;
  [[nodiscard]] HRESULT ProcessEndOfStream() final;
  // Streaming thread: through the queue when there is one.
  [[nodiscard]] HRESULT ProcessNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  [[nodiscard]] HRESULT ProcessMetadata(const StreamMetadata& metadata) override;
  [[nodiscard]] HRESULT DeliverEndOfStream() override;
  // With a queue: a flush empties it and passes on downstream; a stop empties it and joins
  // its thread, and the next run takes samples again.
  [[nodiscard]] HRESULT ProcessBeginFlush() override;
  [[nodiscard]] HRESULT ProcessEndFlush() override;
  void OnInputStreaming(bool streaming) override;

 protected:
  // What the core gave since the last delivery, and the output frame where it ends; -1 where
  // the bytes tell (whole frames of the output's frame size).
  struct CoreOutput {
    std::span<const BYTE> bytes;
    long long endFrame = -1;
  };

  // The core, always under StreamLock() on the streaming thread. A failing write or finish
  // ends the stream with its result.
  [[nodiscard]] virtual bool CoreIsOpen() = 0;
  [[nodiscard]] virtual HRESULT WriteToCore(const BYTE* data, std::size_t length, IMediaSample* sample) = 0;
  [[nodiscard]] virtual HRESULT FinishCore() = 0;
  virtual CoreOutput PeekCoreOutput() = 0;
  virtual void ConsumeCoreOutput() = 0;
  // Under the lock, once the finished core's last output is cut: framesOut is the output's
  // length; what the end's check needs is taken here, while the core is still open.
  virtual void OnCoreFinished(long long framesOut) { (void)framesOut; }
  // Not under the lock, after the end's samples went downstream: a failure is the stream's
  // (the base then delivers no end of stream).
  [[nodiscard]] virtual HRESULT AfterEndOfStream() { return S_OK; }
  // Streaming thread, not under the lock: downstream refused a sample with hr.
  virtual void OnDeliveryRefused(HRESULT hr) { (void)hr; }

  // The constructor's: deliver through a DeliveryQueue of the filter's own.
  void DeliverThroughQueue(DeliveryQueue::Limits limits = {});

  // Under StreamLock(), before a stream (OnActive): the output clock starts at frame 0 at this
  // rate; samples hold whole frames of frameBytes, at most maxSampleBytes (at least one frame).
  void StartOutput(DWORD rate, std::size_t frameBytes,
                   std::size_t maxSampleBytes = std::numeric_limits<std::size_t>::max());
  // A frame count at a rate in 100 ns units.
  static REFERENCE_TIME FramesToTime(long long frames, DWORD rate) {
    return static_cast<REFERENCE_TIME>(frames * 10'000'000LL / (rate ? rate : 1));
  }
  // Serialises the core between the streaming thread and the state changes; never held while a
  // peer is called, and no other lock is taken under it.
  std::mutex& StreamLock() { return streamLock_; }

 private:
  // Under the lock: the core's output, cut into timed samples (none when there is nothing, or,
  // with a queue and before the end, less than gatherBytes_).
  [[nodiscard]] HRESULT CutOutput(bool finish, std::vector<ComPtr<IMediaSample>>* out);
  // Not under the lock: the samples in order (to the queue when there is one), until one is
  // refused.
  [[nodiscard]] HRESULT DeliverAll(const std::vector<ComPtr<IMediaSample>>& samples);
  // Under the lock: the finish or a write, then the cut.
  [[nodiscard]] HRESULT RunCore(bool finish, const BYTE* data, std::size_t length, IMediaSample* sample,
                                std::vector<ComPtr<IMediaSample>>* out);

  std::mutex streamLock_;
  std::unique_ptr<DeliveryQueue> queue_;  // set by the constructor, or none
  std::size_t gatherBytes_ = 0;
  long long lastEnd_ = 0;  // output frames delivered
  DWORD outRate_ = 0;
  std::size_t frameBytes_ = 1;
  std::size_t maxSampleBytes_ = std::numeric_limits<std::size_t>::max();
};
