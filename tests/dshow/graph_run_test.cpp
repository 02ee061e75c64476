/*
 * Streams test data through a source, a transform and a renderer and checks how each run ends:
 * completed, aborted by an error, stopped midway, refused at the start, or cut off by releasing
 * the graph. Build makes and wires the graph, control_ starts and stops it, and events_ reports
 * the outcome. The tests set the filters' fault and delay switches before Run, since streaming
 * begins there. The fixture keeps its own references to the filters, so their state and received
 * data can still be read after the graph has gone.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace sfx_test {
namespace {

class GraphRun : public EngineTest {
 protected:
  // source -> transform -> renderer, added and connected.
  void Build(int samples, LONG size) {
    // ASSERT_* can only be used in a function returning void, so Build reports failures through
    // gtest and not through a result.
    graph_ = NewGraph();
    ASSERT_EQ(graph_.As(&control_), S_OK);
    ASSERT_EQ(graph_.As(&events_), S_OK);
    source_->SetSamples(samples, size);
    ASSERT_EQ(graph_->AddFilter(source_.Get(), u"Source"), S_OK);
    ASSERT_EQ(graph_->AddFilter(transform_.Get(), u"Transform"), S_OK);
    ASSERT_EQ(graph_->AddFilter(renderer_.Get(), u"Renderer"), S_OK);
    // ConnectDirect joins exactly these two pins, and the null type leaves the media type to
    // negotiation. Connect, used for the second link, is also allowed to put other filters in
    // between.
    ASSERT_EQ(graph_->ConnectDirect(source_->GetPin(0), transform_->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(graph_->Connect(transform_->GetPin(1), renderer_->GetPin(0)), S_OK);
  }
  void SetUp() override {
    EngineTest::SetUp();  // the filters are made after the live counts are taken
    source_ = MakeTestFilter<CTestSource>();
    transform_ = MakeTestFilter<CTestTransform>();
    renderer_ = MakeTestFilter<CTestRenderer>();
  }
  void TearDown() override {
    // The three graph pointers go first, so the graph is torn down while the fixture still holds
    // the filters. Everything must be released before the base TearDown, because the base SetUp
    // took its live counts before these objects existed.
    events_ = nullptr;
    control_ = nullptr;
    graph_ = nullptr;
    source_ = nullptr;
    transform_ = nullptr;
    renderer_ = nullptr;
    EngineTest::TearDown();
  }

  ComPtr<CTestSource> source_;
  ComPtr<CTestTransform> transform_;
  ComPtr<CTestRenderer> renderer_;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaEvent> events_;
};

// Byte b of sample i is (i + b) mod 256, so two samples of three bytes give 0 1 2 1 2 3, and byte
// 100 of sample 200 is 300 & 0xFF = 44. Each sample starts one higher than the last, so a lost,
// repeated or swapped neighbour shows in the comparison.
std::vector<BYTE> Expected(int samples, LONG size) {
  std::vector<BYTE> out;
  for (int i = 0; i < samples; ++i)
    for (LONG b = 0; b < size; ++b) out.push_back(static_cast<BYTE>((i + b) & 0xFF));
  return out;
}

struct RunCase {
  const char* name;
  int samples;
  LONG size;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunToCompletion : public GraphRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunToCompletion, DeliversEverythingAndCompletes) {
  const RunCase& c = GetParam();
  Build(c.samples, c.size);
  for (int round = 0; round < 2; ++round) {  // the terminal state is reset by the next Run
    ASSERT_EQ(control_->Run(), S_OK);
    // -1 is no filter state, so the check below cannot pass on a variable that GetState left
    // alone.
    OAFilterState state = -1;
    // The graph must report Running even in the Empty case, where the stream may already be over:
    // reaching the end does not stop the graph, only Stop does.
    EXPECT_EQ(control_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    LONG code = -1;
    // A timeout of -1 waits without limit.
    ASSERT_EQ(events_->WaitForCompletion(-1, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    LONG ev = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // WaitForCompletion leaves the event in the queue, so it can be fetched here. The second
    // GetEvent has a timeout of 0 and must find nothing, which proves one completion per run.
    ASSERT_EQ(events_->GetEvent(&ev, &p1, &p2, 0), S_OK);
    EXPECT_EQ(ev, EC_COMPLETE);
    EXPECT_EQ(events_->GetEvent(&ev, &p1, &p2, 0), E_ABORT);
    EXPECT_EQ(control_->Stop(), S_OK);
    EXPECT_EQ(events_->WaitForCompletion(0, &code), S_OK);  // still finished until the next Run
    EXPECT_EQ(code, EC_COMPLETE);
  }
  std::vector<BYTE> expected = Expected(c.samples, c.size);
  std::vector<BYTE> twice = expected;
  // The renderer keeps its bytes from one run to the next, so two rounds must give the data twice:
  // 200 bytes for the One case. In the Empty case both sides are empty and only the end of stream
  // shows that anything ran.
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(renderer_->Bytes(), twice);
  EXPECT_TRUE(renderer_->GotEndOfStream());
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunToCompletion,
                         ::testing::Values(RunCase{"Empty", 0, 16}, RunCase{"One", 1, 100}, RunCase{"Many", 200, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphRun, CompletesOnlyWhenEveryRendererHas) {
  Build(3, 64);
  // A second branch whose renderer blocks until the graph stops: never completes.
  auto source2 = MakeTestFilter<CTestSource>();
  auto renderer2 = MakeTestFilter<CTestRenderer>();
  renderer2->blockInReceive = true;
  ASSERT_EQ(graph_->AddFilter(source2.Get(), u"Source 2"), S_OK);
  ASSERT_EQ(graph_->AddFilter(renderer2.Get(), u"Renderer 2"), S_OK);
  ASSERT_EQ(graph_->ConnectDirect(source2->GetPin(0), renderer2->GetPin(0), nullptr), S_OK);
  ASSERT_EQ(control_->Run(), S_OK);
  // Both waits are needed before the timeout below means anything: the second renderer must be
  // holding a sample and the first must have finished. Only then is the blocked branch the one
  // thing the graph can still be waiting for.
  renderer2->WaitForSamples(1);
  while (!renderer_->GotEndOfStream()) std::this_thread::yield();
  LONG code = -1;
  // Running out of time gives E_ABORT and sets the code to 0, which is why it starts at -1.
  EXPECT_EQ(events_->WaitForCompletion(20, &code), E_ABORT);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(control_->Stop(), S_OK);
  // A graph stopped before completing has no outcome to wait for, so the answer is an error at
  // once, unlike the S_OK that a completed run keeps after Stop.
  EXPECT_EQ(events_->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
  EXPECT_EQ(code, 0);
}

struct ErrorCase {
  const char* name;
  int where;  // 0: the source fails itself, 1: the transform fails a sample, 2: the drain fails
  HRESULT hr;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorMidStream : public GraphRun, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorMidStream, AbortsWithTheErrorAndNoCompletion) {
  const ErrorCase& c = GetParam();
  // The count starts at 0, so failing at sample 5 lets samples 0 to 4 through.
  if (c.where == 0) source_->FailBeforeSample(5, c.hr);
  if (c.where == 1) {
    transform_->failAtSample = 5;
    transform_->failHr = c.hr;
  }
  if (c.where == 2) transform_->failEndOfStream = c.hr;
  Build(10, 32);
  ASSERT_EQ(control_->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(events_->WaitForCompletion(-1, &code), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  LONG ev = 0;
  LONG_PTR p1 = 0, p2 = 0;
  ASSERT_EQ(events_->GetEvent(&ev, &p1, &p2, -1), S_OK);
  EXPECT_EQ(ev, EC_ERRORABORT);
  // The first event parameter carries the HRESULT widened to LONG_PTR. Casting back keeps the low
  // 32 bits, so the comparison holds however the value was extended.
  EXPECT_EQ(static_cast<HRESULT>(p1), c.hr);
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(events_->GetEvent(&ev, &p1, &p2, 0), E_ABORT);  // no completion after the error
  EXPECT_FALSE(renderer_->GotEndOfStream());
  // A failing drain comes after all 10 samples have passed; the other two cases stop after the
  // first 5.
  EXPECT_EQ(renderer_->Samples(), c.where == 2 ? 10 : 5);
}

INSTANTIATE_TEST_SUITE_P(Where, ErrorMidStream,
                         ::testing::Values(ErrorCase{"Source", 0, SFX_E_SOURCE_READ},
                                           ErrorCase{"Transform", 1, SFX_E_ENCODER_FAILED},
                                           ErrorCase{"Drain", 2, SFX_E_WRITE_FAILED}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
  const char* name;
  bool block;
  int slowMs;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopMidStream : public GraphRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopMidStream, StopsFromAnyPointWithoutCompletion) {
  renderer_->blockInReceive = GetParam().block;
  renderer_->slowMs = GetParam().slowMs;
  // The stream must be too long to finish before Stop arrives, or the short wait below would see a
  // completion and the delivered count would reach 100000.
  Build(100000, 256);
  ASSERT_EQ(control_->Run(), S_OK);
  // Waiting for a first sample makes sure that Stop lands in the middle of streaming and not
  // before it.
  renderer_->WaitForSamples(1);
  LONG code = -1;
  EXPECT_EQ(events_->WaitForCompletion(1, &code), E_ABORT);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(control_->Stop(), S_OK);
  EXPECT_EQ(events_->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
  EXPECT_EQ(code, 0);
  LONG ev;
  LONG_PTR p1, p2;
  EXPECT_EQ(events_->GetEvent(&ev, &p1, &p2, 0), E_ABORT);  // the stop's refusals are not errors
  EXPECT_LT(source_->Delivered(), 100000);
  EXPECT_EQ(control_->Stop(), S_OK);  // again: harmless
}

INSTANTIATE_TEST_SUITE_P(Renderers, StopMidStream,
                         ::testing::Values(StopCase{"Fast", false, 0}, StopCase{"Blocked", true, 0},
                                           StopCase{"Slow", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphRun, WaitForCompletionBeforeAnyRun) {
  Build(1, 1);
  LONG code = -1;
  // Without a run the wait fails at once with a state error, not with the timeout's E_ABORT.
  // GetEvent below does not depend on a run and simply times out on the empty queue.
  EXPECT_EQ(events_->WaitForCompletion(10, &code), VFW_E_WRONG_STATE);
  EXPECT_EQ(code, 0);
  LONG ev;
  LONG_PTR p1, p2;
  EXPECT_EQ(events_->GetEvent(&ev, &p1, &p2, 5), E_ABORT);
}

struct FailCase {
  const char* name;
  bool inPause;
  HRESULT hr;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class StartFailure : public GraphRun, public ::testing::WithParamInterface<FailCase> {};

TEST_P(StartFailure, RunReturnsTheErrorAndEverythingStops) {
  // A stopped graph passes through Pause on its way to Run, so a failure in either step has to
  // come back from the one Run call, with its code unchanged.
  if (GetParam().inPause)
    renderer_->failPause = GetParam().hr;
  else
    renderer_->failRun = GetParam().hr;
  Build(10, 10);
  EXPECT_EQ(control_->Run(), GetParam().hr);
  OAFilterState state = -1;
  control_->GetState(0, &state);
  EXPECT_EQ(state, State_Stopped);
  // The source and the transform did not fail themselves, but they must not be left paused or
  // running. The list's type is spelled out because the three pointers have different classes.
  for (CBaseFilter* f : std::initializer_list<CBaseFilter*>{source_.Get(), transform_.Get(), renderer_.Get()})
    EXPECT_EQ(f->State(), State_Stopped);
  char text[1024];
  AMGetErrorTextA(GetParam().hr, text, sizeof text);
  EXPECT_EQ(std::string(text).find("Unknown"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFailure,
                         ::testing::Values(FailCase{"Pause", true, SFX_E_NO_FILE_NAME},
                                           FailCase{"Run", false, SFX_E_DEST_NOT_WRITABLE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphRun, ReleasingARunningGraphStopsAndFreesEverything) {
  renderer_->slowMs = 1;
  Build(100000, 128);
  ASSERT_EQ(control_->Run(), S_OK);
  renderer_->WaitForSamples(1);
  // All three pointers are references to the same graph, so nothing is torn down until the last of
  // them is dropped.
  events_ = nullptr;
  control_ = nullptr;
  graph_ = nullptr;  // the last reference: stop, disconnect, leave the graph, release
  EXPECT_EQ(source_->State(), State_Stopped);
  EXPECT_EQ(renderer_->State(), State_Stopped);
  // The filters outlive the graph here, so their pointer back to it must have been cleared or it
  // would dangle.
  EXPECT_EQ(source_->Graph(), nullptr);
  EXPECT_FALSE(renderer_->Input().IsConnected());
}

TEST_F(GraphRun, AFilterMayTouchItsGraphWhileTheGraphGoesAway) {
  renderer_->askGraphOnStop = true;
  Build(100000, 128);
  ASSERT_EQ(control_->Run(), S_OK);
  renderer_->WaitForSamples(1);
  events_ = nullptr;
  control_ = nullptr;
  graph_ = nullptr;  // the renderer's AddRef/Release during the teardown must not destroy it twice
  EXPECT_EQ(renderer_->Graph(), nullptr);
}

TEST_F(GraphRun, StreamingDoesNotAllocateObjectsOnceWarm) {
  renderer_->slowMs = 0;
  Build(2000, 512);
  ASSERT_EQ(control_->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(events_->WaitForCompletion(-1, &code), S_OK);
  control_->Stop();
  // The baseline is taken after a complete run, when the pools have grown to what this stream
  // needs. A second run of the same length that created more objects would raise the count.
  const long afterFirst = CoGetLiveObjectCount();
  ASSERT_EQ(control_->Run(), S_OK);
  ASSERT_EQ(events_->WaitForCompletion(-1, &code), S_OK);
  control_->Stop();
  EXPECT_EQ(CoGetLiveObjectCount(), afterFirst);  // the pools' samples were reused
}

}  // namespace
}  // namespace sfx_test
