// DeliveryQueue: an output pin's deliveries handed to a thread of their own, so that a filter's
// work overlaps what downstream does with its output. The producer (the filter's streaming
// thread) queues NewSegment, the metadata, samples and EndOfStream; the queue's thread delivers
// them to the pin's peer in the order they came, never under the queue's lock.
//
//   DeliveryQueue queue(&Output());
//   hr = queue.Deliver(sample);        // waits while the queue is full
//   ... hr = queue.Drain();            // at the end: everything went out, or the refusal
//   queue.Close(); queue.Stop();       // a flush or a stop: discard, wake, join
//   queue.Open();                      // before the next run
//
// The queue holds at most Limits::samples items and about Limits::bytes bytes of samples (an
// item counts until downstream has returned from it), so memory stays bounded whatever the
// source. Its thread, once idle, is woken when a quarter of that is queued (or anything but a
// sample, or a wait of the producer): a fast downstream then costs a wake-up every few
// samples, not one for each. A sample that downstream refuses is
// remembered: every later call of the producer returns that code, and what is still queued is dropped. A refused
// NewSegment, metadata or end of stream is not remembered: the first is advice, the second never fails the audio, and a
// filter that cannot finish reports that itself. A NewSegment or an end of stream that cannot be queued (out of memory)
// is remembered like a refusal; metadata that cannot be is left out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>

#include "dshow/output_pin.h"
#include "dshow/stream_thread.h"

class DeliveryQueue {
 public:
  struct Limits {
    std::size_t samples = 64;
    std::size_t bytes = 2u << 20;
  };

  explicit DeliveryQueue(CBaseOutputPin* pin) : DeliveryQueue(pin, Limits{}) {}
  DeliveryQueue(CBaseOutputPin* pin, Limits limits);
  ~DeliveryQueue();  // stops and joins
  DeliveryQueue(const DeliveryQueue&) = delete;
  DeliveryQueue& operator=(const DeliveryQueue&) = delete;

  // The producer's thread. Each queues its item (the thread starts with the first) and returns
  // S_OK, or the refusal remembered, or VFW_E_WRONG_STATE once closed, E_OUTOFMEMORY when the
  // item or the thread cannot be had. Deliver waits while the queue is full.
  [[nodiscard]] HRESULT Deliver(IMediaSample* sample);
  [[nodiscard]] HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  [[nodiscard]] HRESULT DeliverMetadata(const StreamMetadata& metadata);  // a copy goes out
  [[nodiscard]] HRESULT DeliverEndOfStream();
  // The producer's thread: waits until everything queued went downstream; as above.
  [[nodiscard]] HRESULT Drain();

  // Control (the thread that flushes or stops; never the queue's thread). Close drops what is
  // queued, refuses what comes and wakes a producer that waits; a delivery in flight goes on.
  void Close();
  // Close, then join the thread: downstream must already be flushing or stopped, so that a
  // delivery in flight returns.
  void Stop();
  // Takes items again, with no refusal remembered (before a run, at the end of a flush).
  void Open();

 private:
  struct Item {
    enum class Kind { Sample, Segment, Metadata, End } kind = Kind::Sample;
    ComPtr<IMediaSample> sample;
    REFERENCE_TIME start = 0, stop = 0;
    double rate = 1.0;
    StreamMetadata metadata;
    std::size_t bytes = 0;  // a sample's, for the bound
  };
  // Queues an item, waiting while it does not fit.
  [[nodiscard]] HRESULT Push(Item&& item);
  // A segment or an end that could not be queued for want of memory: remembered like a
  // refusal, so that the stream ends with it. hr is returned.
  [[nodiscard]] HRESULT EndIfLost(HRESULT hr);
  // Under lock_: whether an item of `bytes` fits now (an empty queue takes any one).
  bool Fits(std::size_t bytes) const;
  // Under lock_: whether the idle thread is to be woken.
  bool WorthWaking() const;
  // The queue's thread.
  void Run();
  // Outside the lock: hands one item to the peer; the result of a sample, else S_OK.
  [[nodiscard]] HRESULT Send(const Item& item);

  CBaseOutputPin* pin_;
  Limits limits_;
  std::mutex lock_;
  std::condition_variable work_;  // for the queue's thread: an item queued, or the end
  std::condition_variable room_;  // for the producer: an item done, a refusal, a close
  std::list<Item> items_;         // a list: dropping it (a swap) allocates nothing, also in a stop
  std::size_t count_ = 0;         // items queued or in flight
  std::size_t bytes_ = 0;         // their sample bytes
  std::size_t urgent_ = 0;        // queued items that are not samples
  bool closed_ = false;
  bool idle_ = false;     // the thread waits for work
  bool waiting_ = false;  // the producer waits for room for an item of wanted_ bytes
  std::size_t wanted_ = 0;
  bool draining_ = false;   // the producer waits for the queue to empty
  bool ending_ = false;     // the thread is asked to end
  HRESULT refusal_ = S_OK;  // the first sample downstream refused
  StreamThread thread_;     // started under lock_ by the producer, joined by Stop
};
