// The delivery queue between an output pin and its peer: what goes in comes out in its order;
// it never holds more than its bound, also when downstream is slow; a refusal comes back to the
// producer and nothing after it goes out; a close or a stop ends every wait (a producer waiting
// for room, a queue whose thread waits in a downstream Receive) and the queue works again once
// opened. The producer is a thread of the test, as a filter's streaming thread would be.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "dshow/delivery_queue.h"
#include "engine_fixture.h"

namespace sfx_test {
namespace {

constexpr CLSID kQueueSourceClsid = GuidFromText("7e570021-0000-4000-8000-00000000a021");
constexpr CLSID kQueueSinkClsid = GuidFromText("7e570022-0000-4000-8000-00000000a022");

class CPinHolder final : public CBaseFilter {
 public:
  class Pin final : public CBaseOutputPin {
   public:
    explicit Pin(CPinHolder* f) : CBaseOutputPin(f, u"Out") {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  };
  CPinHolder() : CBaseFilter(kQueueSourceClsid), pin_(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  Pin& Out() { return pin_; }

 private:
  Pin pin_;
};

// Writes down what arrives ("N", "M:title", "s<first byte>", "E"); can refuse one sample, or
// hold every Receive from the n-th on until a gate opens or the pin is flushed.
class CJournalSink final : public CBaseFilter {
 public:
  class Pin final : public WithInterfaces<CBaseInputPin, IStreamMetadataSink> {
   public:
    explicit Pin(CJournalSink* f) : WithInterfaces(f, u"In"), owner_(f) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* s) override { return owner_->Received(s); }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
      owner_->Note("N");
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveMetadata(const StreamMetadata* m) override {
      owner_->Note("M:" + (m->info.empty() ? std::string() : m->info.front().second));
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
      owner_->Note("E");
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BeginFlush() override {
      owner_->Flush();
      return S_OK;
    }

   private:
    CJournalSink* owner_;
  };

  CJournalSink() : CBaseFilter(kQueueSinkClsid), pin_(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  Pin& In() { return pin_; }

  int refuseAt = -1;  // that sample is refused with kRefusal
  int holdFrom = -1;  // from that sample on, each Receive waits for the gate or a flush
  // Called in each Receive, with the sample's index, before it is noted (under no lock).
  std::function<void(int)> onReceive;

  void Note(std::string what) {
    std::lock_guard lock(lock_);
    journal_ += what + " ";
  }
  std::string Journal() {
    std::lock_guard lock(lock_);
    return journal_;
  }
  void Flush() {
    std::lock_guard lock(lock_);
    flushed_ = true;
    cv_.notify_all();
  }
  // Waits until a Receive is held at the gate.
  void WaitUntilHeld() {
    std::unique_lock lock(lock_);
    cv_.wait(lock, [&] { return held_; });
  }

 private:
  HRESULT Received(IMediaSample* s) {
    int index;
    {
      std::unique_lock lock(lock_);
      index = received_++;
      if (holdFrom >= 0 && index >= holdFrom) {
        held_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return flushed_; });
        return VFW_E_WRONG_STATE;
      }
    }
    if (onReceive) onReceive(index);
    if (index == refuseAt) return kRefusal;
    BYTE* p = nullptr;
    (void)s->GetPointer(&p);
    Note("s" + std::to_string(p[0]));
    return S_OK;
  }

  Pin pin_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::string journal_;
  int received_ = 0;
  bool held_ = false, flushed_ = false;

 public:
  static constexpr HRESULT kRefusal = static_cast<HRESULT>(0x80070070);  // the disk is full
};

class DeliveryQueueTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    source_ = MakeTestFilter<CPinHolder>();
    sink_ = MakeTestFilter<CJournalSink>();
    const CMediaType type = PcmType();
    ASSERT_EQ(source_->Out().Connect(&sink_->In(), &type), S_OK);
  }
  void TearDown() override {
    source_->Out().Disconnect();
    sink_->In().Disconnect();
    source_.Reset();
    sink_.Reset();
    EngineTest::TearDown();
  }

  // A sample of `size` bytes whose first byte is `tag`.
  HRESULT Push(DeliveryQueue& queue, int tag, LONG size = 16) {
    ComPtr<IMediaSample> s;
    HRESULT hr = source_->Out().GetDeliveryBuffer(size, &s);
    BYTE* p = nullptr;
    if (SUCCEEDED(hr)) hr = s->GetPointer(&p);
    if (FAILED(hr)) return hr;
    p[0] = static_cast<BYTE>(tag);
    (void)s->SetActualDataLength(size);
    return queue.Deliver(s.Get());
  }

  ComPtr<CPinHolder> source_;
  ComPtr<CJournalSink> sink_;
};

TEST_F(DeliveryQueueTest, DeliversEverythingInTheOrderItCame) {
  DeliveryQueue queue(&source_->Out(), {2, 1 << 20});  // small, so that the producer waits
  StreamMetadata meta;
  meta.info.push_back({0x4D414E49, "Sonatina"});
  EXPECT_EQ(queue.DeliverNewSegment(0, 1000, 1.0), S_OK);
  EXPECT_EQ(queue.DeliverMetadata(meta), S_OK);
  meta.info.clear();  // the queue keeps its own copy
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Push(queue, i), S_OK);
  EXPECT_EQ(queue.DeliverEndOfStream(), S_OK);
  EXPECT_EQ(queue.Drain(), S_OK);
  EXPECT_EQ(sink_->Journal(), "N M:Sonatina s0 s1 s2 s3 s4 s5 E ");
  queue.Stop();
}

struct BoundCase {
  const char* name;
  DeliveryQueue::Limits limits;
  LONG sampleBytes;
  int bound;  // items the queue may hold, the one in flight included
};

class DeliveryQueueBound : public DeliveryQueueTest, public ::testing::WithParamInterface<BoundCase> {};

// At the k-th Receive the sink waits until the producer has begun the delivery that would take
// the queue past its bound, then counts what was queued and not yet received.
TEST_P(DeliveryQueueBound, HoldsNoMoreThanItsBound) {
  const BoundCase& c = GetParam();
  constexpr int kSamples = 60;
  std::mutex lock;
  std::condition_variable cv;
  int attempted = 0, queued = 0, most = 0;
  sink_->onReceive = [&](int k) {
    std::unique_lock l(lock);
    cv.wait(l, [&] { return attempted >= std::min(kSamples, k + c.bound + 1); });
    most = std::max(most, queued - k);
  };
  DeliveryQueue queue(&source_->Out(), c.limits);
  for (int i = 0; i < kSamples; ++i) {
    {
      std::lock_guard l(lock);
      ++attempted;
    }
    cv.notify_all();
    ASSERT_EQ(Push(queue, i, c.sampleBytes), S_OK);
    std::lock_guard l(lock);
    ++queued;
  }
  EXPECT_EQ(queue.Drain(), S_OK);
  queue.Stop();
  EXPECT_EQ(most, c.bound);  // never more, and it did fill
}

const BoundCase kBounds[] = {
    {"ByCount", {3, 1 << 20}, 16, 3},
    {"ByBytes", {64, 4 * 1000}, 1000, 4},
    {"OneAtATime", {1, 16}, 4096, 1},  // an item larger than the budget still goes, alone
};
INSTANTIATE_TEST_SUITE_P(Limits, DeliveryQueueBound, ::testing::ValuesIn(kBounds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeliveryQueueTest, ARefusalComesBackAndNothingAfterItGoesOut) {
  sink_->refuseAt = 2;
  DeliveryQueue queue(&source_->Out(), {2, 1 << 20});
  HRESULT hr = S_OK;
  int i = 0;
  for (; i < 50 && SUCCEEDED(hr); ++i) hr = Push(queue, i);
  EXPECT_EQ(hr, CJournalSink::kRefusal);
  EXPECT_EQ(queue.Drain(), CJournalSink::kRefusal);
  EXPECT_EQ(queue.DeliverEndOfStream(), CJournalSink::kRefusal);  // remembered until opened
  queue.Stop();
  EXPECT_EQ(sink_->Journal(), "s0 s1 ");
  queue.Open();
  EXPECT_EQ(Push(queue, 7), S_OK);  // the next run
  EXPECT_EQ(queue.Drain(), S_OK);
  EXPECT_EQ(sink_->Journal(), "s0 s1 s7 ");
}

enum class Ending { CloseWhileFull, StopWhileFull, StopDuringDrain };

class DeliveryQueueEnding : public DeliveryQueueTest, public ::testing::WithParamInterface<Ending> {};

// The sink holds the first Receive until it is flushed; the producer fills the queue and waits
// for room (or, at the end, for the queue to empty). A close, then the flush and the join, end
// every wait; the ctest time-out is the test's bound on a hang.
TEST_P(DeliveryQueueEnding, EndsEveryWaitAndWorksAgain) {
  sink_->holdFrom = 0;
  DeliveryQueue queue(&source_->Out(), {4, 1 << 20});
  HRESULT last = S_OK;
  std::thread producer([&] {
    HRESULT hr = S_OK;
    const int count = GetParam() == Ending::StopDuringDrain ? 3 : 100;  // 3 fit: then it drains
    for (int i = 0; i < count && SUCCEEDED(hr); ++i) hr = Push(queue, i);
    if (SUCCEEDED(hr) && GetParam() == Ending::StopDuringDrain) hr = queue.Drain();
    last = hr;
  });
  sink_->WaitUntilHeld();
  queue.Close();
  if (GetParam() != Ending::CloseWhileFull) {
    sink_->Flush();  // downstream flushing, as a stop makes it
    queue.Stop();
  }
  producer.join();
  EXPECT_EQ(last, VFW_E_WRONG_STATE);
  if (GetParam() == Ending::CloseWhileFull) {
    sink_->Flush();
    queue.Stop();
  }
  sink_->holdFrom = -1;
  queue.Open();
  EXPECT_EQ(queue.DeliverEndOfStream(), S_OK);
  EXPECT_EQ(queue.Drain(), S_OK);
  EXPECT_EQ(sink_->Journal(), "E ");
}

INSTANTIATE_TEST_SUITE_P(Endings, DeliveryQueueEnding,
                         ::testing::Values(Ending::CloseWhileFull, Ending::StopWhileFull, Ending::StopDuringDrain),
                         [](const auto& info) {
                           switch (info.param) {
                             case Ending::CloseWhileFull: return std::string("CloseWhileFull");
                             case Ending::StopWhileFull: return std::string("StopWhileFull");
                             default: return std::string("StopDuringDrain");
                           }
                         });

}  // namespace
}  // namespace sfx_test
