// The push-source base: a source of two pins whose fill can fail, refuse a setter or never
// end, run into two test renderers. The base must deliver every filled sample with its flags,
// end both streams, and turn a failure anywhere into EC_ERRORABORT with no end of stream; a
// stop in the middle ends the run without any event. The source's metadata reaches a sink
// through a transform, before the first sample.
#include <gtest/gtest.h>

#include "dshow/push_source.h"
#include "dshow/stream_metadata.h"
#include "engine_fixture.h"

namespace sfx_test {
namespace {

constexpr CLSID CLSID_TestPushSource = GuidFromText("7e570011-0000-4000-8000-00000000a011");

// Samples alternate between the two pins; sample i holds 16 bytes.
class CTwoPinSource final : public CPushSourceFilter {
 public:
  CTwoPinSource() : CPushSourceFilter(CLSID_TestPushSource), a_(this, u"A"), b_(this, u"B") {}
  ~CTwoPinSource() override { StopStreaming(); }
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override { return n == 0 ? &a_ : n == 1 ? &b_ : nullptr; }

  int count = 6;             // samples in all; -1: no end
  HRESULT failBegin = S_OK;  // BeginStream's answer when set
  int failAt = -1;           // the fill fails with failHr there
  HRESULT failHr = SFX_E_SOURCE_READ;
  int overflowAt = -1;  // the fill sets a length beyond its buffer there
  std::atomic<int> ended{0};

 protected:
  int SourcePinCount() override { return 2; }
  CBaseOutputPin* SourcePin(int n) override { return n == 0 ? &a_ : n == 1 ? &b_ : nullptr; }
  HRESULT BeginStream(std::vector<REFERENCE_TIME>* durations) override {
    next_ = 0;
    (*durations)[0] = (*durations)[1] = 1000;
    return failBegin;
  }
  HRESULT FillSample(SourceSample* sample) override {
    const int i = next_++;
    if (count >= 0 && i >= count) return S_FALSE;
    if (i == failAt) return failHr;
    BYTE* p = nullptr;
    const HRESULT hr = sample->Allocate(i % 2, 16, &p);
    if (FAILED(hr)) return hr;
    for (int k = 0; k < 16; ++k) p[k] = static_cast<BYTE>(i);
    sample->SetLength(i == overflowAt ? 1 << 20 : 16);
    sample->SetTimes(i * 10, i * 10 + 10);
    return S_OK;
  }
  void EndStream() override { ended.fetch_add(1); }
  HRESULT SourceMetadata(int n, StreamMetadata* out) override {
    if (n != 0) return S_FALSE;                     // pin B has none
    out->info.push_back({0x4D414E49, "Sonatina"});  // 'INAM'
    return S_OK;
  }

 private:
  class Pin final : public CBaseOutputPin {
   public:
    Pin(CBaseFilter* f, const char16_t* name) : CBaseOutputPin(f, name) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
      return pmt->majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* pmt) override {
      if (position != 0) return VFW_S_NO_MORE_ITEMS;
      *pmt = PcmType();
      return S_OK;
    }
  };
  Pin a_, b_;
  int next_ = 0;  // the streaming thread's
};

// A renderer whose input takes the stream's metadata too, and notes when it came.
class CTagSink final : public CBaseFilter {
 public:
  CTagSink() : CBaseFilter(GuidFromText("7e570012-0000-4000-8000-00000000a012")), pin_(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }
  std::atomic<int> samples{0};
  std::atomic<int> tagsAfterSamples{-1};  // the samples that had arrived when the tags came
  std::string title;                      // written before tagsAfterSamples

 private:
  class Pin final : public WithInterfaces<CBaseInputPin, IStreamMetadataSink> {
   public:
    explicit Pin(CTagSink* owner) : WithInterfaces(owner, u"In"), owner_(owner) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
      return pmt->majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override {
      const HRESULT hr = CheckStreaming();
      if (SUCCEEDED(hr)) owner_->samples.fetch_add(1);
      return hr;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
      const HRESULT hr = CheckStreaming();
      return FAILED(hr) ? hr : owner_->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
    HRESULT STDMETHODCALLTYPE ReceiveMetadata(const StreamMetadata* metadata) override {
      if (!metadata->info.empty()) owner_->title = metadata->info.front().second;
      owner_->tagsAfterSamples.store(owner_->samples.load());
      return S_OK;
    }

   private:
    CTagSink* owner_;
  };
  Pin pin_;
};

struct RunCase {
  const char* name;
  HRESULT failBegin;
  int failAt, overflowAt;
  LONG event;     // the graph's first event
  HRESULT param;  // its first parameter
  int samplesA, samplesB;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class PushSourceRun : public EngineTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    source_ = MakeTestFilter<CTwoPinSource>();
    a_ = MakeTestFilter<CTestRenderer>();
    b_ = MakeTestFilter<CTestRenderer>();
    graph_ = NewGraph();
    ASSERT_EQ(graph_.As(&control_), S_OK);
    ASSERT_EQ(graph_.As(&events_), S_OK);
    ASSERT_EQ(graph_->AddFilter(source_.Get(), u"Source"), S_OK);
    ASSERT_EQ(graph_->AddFilter(a_.Get(), u"A"), S_OK);
    ASSERT_EQ(graph_->AddFilter(b_.Get(), u"B"), S_OK);
    ASSERT_EQ(graph_->ConnectDirect(source_->GetPin(0), a_->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(graph_->ConnectDirect(source_->GetPin(1), b_->GetPin(0), nullptr), S_OK);
  }
  void TearDown() override {
    events_ = nullptr;
    control_ = nullptr;
    graph_ = nullptr;
    source_ = nullptr;
    a_ = b_ = nullptr;
    EngineTest::TearDown();
  }
  ComPtr<CTwoPinSource> source_;
  ComPtr<CTestRenderer> a_, b_;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaEvent> events_;
};

TEST_P(PushSourceRun, DeliversEndsOrAbortsWithTheError) {
  const RunCase& c = GetParam();
  source_->failBegin = c.failBegin;
  source_->failAt = c.failAt;
  source_->overflowAt = c.overflowAt;
  ASSERT_EQ(control_->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(events_->WaitForCompletion(-1, &code), S_OK);
  EXPECT_EQ(code, c.event);
  LONG ev = 0;
  LONG_PTR p1 = 0, p2 = 0;
  if (c.event == EC_ERRORABORT) {
    ASSERT_EQ(events_->GetEvent(&ev, &p1, &p2, -1), S_OK);
    EXPECT_EQ(ev, EC_ERRORABORT);
    EXPECT_EQ(static_cast<HRESULT>(p1), c.param);
  }
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(source_->ended.load(), 1);
  const bool completes = c.event == EC_COMPLETE;
  EXPECT_EQ(a_->GotEndOfStream(), completes);
  EXPECT_EQ(b_->GotEndOfStream(), completes);
  EXPECT_EQ(a_->Samples(), c.samplesA);
  EXPECT_EQ(b_->Samples(), c.samplesB);
  // Pin A got samples 0, 2, 4, ... whole.
  const std::vector<BYTE> bytes = a_->Bytes();
  for (std::size_t k = 0; k < bytes.size(); ++k) EXPECT_EQ(bytes[k], static_cast<BYTE>(k / 16 * 2)) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PushSourceRun,
    ::testing::Values(RunCase{"Whole", S_OK, -1, -1, EC_COMPLETE, S_OK, 3, 3},
                      RunCase{"BeginFails", SFX_E_SOURCE_READ, -1, -1, EC_ERRORABORT, SFX_E_SOURCE_READ, 0, 0},
                      RunCase{"FillFails", S_OK, 3, -1, EC_ERRORABORT, SFX_E_SOURCE_READ, 2, 1},
                      RunCase{"SetterRefuses", S_OK, -1, 4, EC_ERRORABORT, VFW_E_BUFFER_OVERFLOW, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PushSourceRun, AStopInTheMiddleEndsTheRunWithoutAnEvent) {
  source_->count = -1;
  a_->blockInReceive = true;  // the thread waits inside a delivery until the stop
  ASSERT_EQ(control_->Run(), S_OK);
  a_->WaitForSamples(1);
  EXPECT_EQ(control_->Stop(), S_OK);
  LONG ev = 0;
  LONG_PTR p1 = 0, p2 = 0;
  EXPECT_EQ(events_->GetEvent(&ev, &p1, &p2, 0), E_ABORT);  // the stop's refusals are not errors
  EXPECT_FALSE(a_->GotEndOfStream());
  EXPECT_FALSE(b_->GotEndOfStream());
  EXPECT_EQ(source_->ended.load(), 1);
  // A second run starts from the beginning on a new thread.
  a_->blockInReceive = false;
  source_->count = 4;
  LONG code = 0;
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_EQ(events_->WaitForCompletion(-1, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(control_->Stop(), S_OK);  // joins the thread, which ends the run after the end of stream
  EXPECT_EQ(source_->ended.load(), 2);
}

TEST_F(EngineTest, TheSourcesMetadataPassesATransformBeforeTheFirstSample) {
  ComPtr<CTwoPinSource> source = MakeTestFilter<CTwoPinSource>();
  ComPtr<CTestTransform> transform = MakeTestFilter<CTestTransform>();
  ComPtr<CTagSink> sink = MakeTestFilter<CTagSink>();
  ComPtr<CTestRenderer> other = MakeTestFilter<CTestRenderer>();
  ComPtr<IGraphBuilder> graph = NewGraph();
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  ASSERT_EQ(graph.As(&control), S_OK);
  ASSERT_EQ(graph.As(&events), S_OK);
  ASSERT_EQ(graph->AddFilter(source.Get(), u"Source"), S_OK);
  ASSERT_EQ(graph->AddFilter(transform.Get(), u"Transform"), S_OK);
  ASSERT_EQ(graph->AddFilter(sink.Get(), u"Sink"), S_OK);
  ASSERT_EQ(graph->AddFilter(other.Get(), u"Other"), S_OK);
  ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), transform->GetPin(0), nullptr), S_OK);
  ASSERT_EQ(graph->Connect(transform->GetPin(1), sink->GetPin(0)), S_OK);
  ASSERT_EQ(graph->ConnectDirect(source->GetPin(1), other->GetPin(0), nullptr), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(events->WaitForCompletion(-1, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(sink->tagsAfterSamples.load(), 0);
  EXPECT_EQ(sink->title, "Sonatina");
  EXPECT_EQ(sink->samples.load(), 3);
  EXPECT_EQ(other->Samples(), 3);
}

}  // namespace
}  // namespace sfx_test
