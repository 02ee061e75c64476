#include "dshow/delivery_queue.h"

#include <algorithm>
#include <utility>

#include "com/com_boundary.h"
#include "dshow/errors.h"

DeliveryQueue::DeliveryQueue(CBaseOutputPin* pin, Limits limits) : pin_(pin), limits_(limits) {
  limits_.samples = std::max<std::size_t>(1, limits_.samples);
}

DeliveryQueue::~DeliveryQueue() { Stop(); }

bool DeliveryQueue::Fits(std::size_t bytes) const {
  if (count_ == 0) return true;
  return count_ < limits_.samples && bytes_ + bytes <= limits_.bytes;
}

bool DeliveryQueue::WorthWaking() const {
  if (items_.empty()) return false;
  return urgent_ > 0 || waiting_ || draining_ || count_ >= (limits_.samples + 3) / 4 || bytes_ >= limits_.bytes / 4;
}


HRESULT DeliveryQueue::Push(Item&& item) {
  return ComBoundary([&] {
    std::unique_lock lock(lock_);
    if (!closed_ && SUCCEEDED(refusal_) && !Fits(item.bytes)) {
      waiting_ = true;
      wanted_ = item.bytes;
      if (idle_) work_.notify_one();  // a full queue is always worth its thread's attention
      room_.wait(lock, [&] { return closed_ || FAILED(refusal_) || Fits(item.bytes); });
      waiting_ = false;
    }
    if (FAILED(refusal_)) return refusal_;
    if (closed_) return VFW_E_WRONG_STATE;
    if (!thread_.Running()) {
      ending_ = false;
      // Started under the lock, so that a stop (which closes under it first) never joins a
      // thread being started.
      if (!thread_.Start([this] { Run(); })) return E_OUTOFMEMORY;
    }
    const std::size_t bytes = item.bytes;
    const bool urgent = item.kind != Item::Kind::Sample;
    items_.push_back(std::move(item));  // may throw: then nothing is counted
    ++count_;
    bytes_ += bytes;
    if (urgent) ++urgent_;
    const bool wake = idle_ && WorthWaking();
    lock.unlock();
    if (wake) work_.notify_one();
    return S_OK;
  });
}

HRESULT DeliveryQueue::Deliver(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  Item item;
  item.kind = Item::Kind::Sample;
  item.sample = ComPtr<IMediaSample>(sample);
  item.bytes = static_cast<std::size_t>(std::max<LONG>(0, sample->GetActualDataLength()));
  return Push(std::move(item));
}

HRESULT DeliveryQueue::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  Item item;
  item.kind = Item::Kind::Segment;
  item.start = tStart;
  item.stop = tStop;
  item.rate = dRate;
  return EndIfLost(Push(std::move(item)));
}

HRESULT DeliveryQueue::EndIfLost(HRESULT hr) {
  if (hr != E_OUTOFMEMORY) return hr;
  // Without the segment downstream would take the stream for one of unknown length, and
  // without the end it would wait for more: neither may be lost, so the stream ends here.
  std::lock_guard lock(lock_);
  if (SUCCEEDED(refusal_)) refusal_ = hr;
  return hr;
}

HRESULT DeliveryQueue::DeliverMetadata(const StreamMetadata& metadata) {
  return ComBoundary([&] {
    Item item;
    item.kind = Item::Kind::Metadata;
    item.metadata = metadata;  // may throw: then the tags stay out, the stream goes on
    return Push(std::move(item));
  });
}

HRESULT DeliveryQueue::DeliverEndOfStream() {
  Item item;
  item.kind = Item::Kind::End;
  return EndIfLost(Push(std::move(item)));
}

HRESULT DeliveryQueue::Drain() {
  std::unique_lock lock(lock_);
  draining_ = true;
  if (idle_ && WorthWaking()) work_.notify_one();
  room_.wait(lock, [&] { return closed_ || FAILED(refusal_) || count_ == 0; });
  draining_ = false;
  if (FAILED(refusal_)) return refusal_;
  return closed_ ? VFW_E_WRONG_STATE : S_OK;
}

void DeliveryQueue::Close() {
  std::list<Item> dropped;  // released after the lock
  {
    std::lock_guard lock(lock_);
    closed_ = true;
    dropped.swap(items_);
    count_ -= dropped.size();
    for (const Item& item : dropped) bytes_ -= item.bytes;
    urgent_ = 0;
  }
  room_.notify_all();
}

void DeliveryQueue::Stop() {
  Close();
  {
    std::lock_guard lock(lock_);
    ending_ = true;
  }
  work_.notify_all();
  thread_.Stop();
}

void DeliveryQueue::Open() {
  std::lock_guard lock(lock_);
  closed_ = false;
  refusal_ = S_OK;
}

HRESULT DeliveryQueue::Send(const Item& item) {
  return ComBoundary([&] {
    switch (item.kind) {
      case Item::Kind::Sample: return pin_->Deliver(item.sample.Get());
      case Item::Kind::Segment:
        (void)pin_->DeliverNewSegment(item.start, item.stop, item.rate);  // advice only
        break;
      case Item::Kind::Metadata:
        (void)pin_->DeliverMetadata(item.metadata);  // never fails the audio
        break;
      case Item::Kind::End:
        (void)pin_->DeliverEndOfStream();  // a filter that cannot finish says so itself
        break;
    }
    return S_OK;
  });
}

void DeliveryQueue::Run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(lock_);
      if (items_.empty() && !ending_) {
        // Idle: woken when enough has come, not for every sample.
        idle_ = true;
        work_.wait(lock, [&] { return ending_ || WorthWaking(); });
        idle_ = false;
      }
      if (ending_) return;
      item = std::move(items_.front());
      items_.pop_front();
      if (item.kind != Item::Kind::Sample) --urgent_;
    }
    const HRESULT hr = Send(item);
    const std::size_t bytes = item.bytes;
    item = Item{};            // the sample goes back to its pool before its room is given back
    std::list<Item> dropped;  // released after the lock
    bool wake = false;
    {
      std::lock_guard lock(lock_);
      --count_;
      bytes_ -= bytes;
      if (FAILED(hr) && SUCCEEDED(refusal_)) {
        refusal_ = hr;
        dropped.swap(items_);
        count_ -= dropped.size();
        for (const Item& d : dropped) bytes_ -= d.bytes;
        urgent_ = 0;
      }
      wake = FAILED(refusal_) ? waiting_ || draining_ : (waiting_ && Fits(wanted_)) || (draining_ && count_ == 0);
    }
    if (wake) room_.notify_all();
  }
}
