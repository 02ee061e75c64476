// The render of a file with many audio streams does bounded work: the demultiplexer's first
// stream is led on to the renderer, its further streams ("~Audio 2", ...) are passed over without
// a filter tried for any of them, and the file is opened and probed once although the render
// tries the demultiplexer towards each filter of the graph in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "demux/demux_filter.h"
#include "dshow/pin_util.h"
#include "filter_test_fixture.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "test_filters.h"

namespace {

using filtertest::FiltersTest;

// {53464153-5059-0000-8000-534F4E414645}: a registered filter that cannot be made: each try the
// render makes of a registered filter for some pin is one creation, counted.
constexpr CLSID CLSID_CountedRefusal = GuidFromText("53464153-5059-0000-8000-534F4E414645");
std::atomic<int> g_tries{0};

HRESULT CountAndRefuse(REFIID, void** ppv) {
  if (ppv != nullptr) *ppv = nullptr;
  ++g_tries;
  return REGDB_E_CLASSNOTREG;
}

// Every demultiplexer the render makes, kept so that its probes can be counted.
std::vector<ComPtr<CAvDemuxFilter>> g_demuxers;

HRESULT CreateCountedDemux(REFIID iid, void** ppv) {
  ComPtr<CAvDemuxFilter> f = ComPtr<CAvDemuxFilter>::Adopt(new CAvDemuxFilter());
  g_demuxers.push_back(f);
  return f->QueryInterface(iid, ppv);
}

class DemuxRender : public FiltersTest {
 protected:
  void RegisterClasses(ClassRegistry& registry) override {
    FiltersTest::RegisterClasses(registry);
    registry.RegisterClass(CLSID_AvDemultiplexer, &CreateCountedDemux);
    registry.RegisterClass(CLSID_CountedRefusal, &CountAndRefuse);
    registry.RegisterFilter(CLSID_CountedRefusal, 0xFFFFFFFF);
  }
  void TearDown() override {
    g_demuxers.clear();
    FiltersTest::TearDown();
  }

  struct Outcome {
    int tries = 0;
    int demuxers = 0;
    int probes = 0;
    std::vector<std::string> pins;  // the demultiplexer's outputs, "name" or "name+" when connected
  };

  // Renders a Matroska file of `streams` FLAC streams into a renderer, with a WAVE parser in the
  // graph as the job has.
  Outcome RenderStreams(int streams) {
    TempDir dir;
    std::string graphText = "sine=d=0.2,asplit=" + std::to_string(streams), maps;
    for (int i = 0; i < streams; ++i) {
      graphText += "[a" + std::to_string(i) + "]";
      maps += " -map [a" + std::to_string(i) + "]";
    }
    const std::string path = dir.File("many.mka");
    EXPECT_TRUE(
        RunTool("ffmpeg -v error -y -filter_complex " + ShellQuote(graphText) + maps + " -c:a flac " + ShellQuote(path)));
    g_tries = 0;
    g_demuxers.clear();
    Outcome o;
    {
      ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(CLSID_FilterGraph);
      auto renderer = sfx_test::MakeTestFilter<sfx_test::CTestRenderer>();
      renderer->accept = {MEDIATYPE_Audio, GUID_NULL};
      ComPtr<IBaseFilter> parser = Create<IBaseFilter>(CLSID_WAVEParser);
      EXPECT_EQ(graph->AddFilter(renderer.Get(), u"Renderer"), S_OK);
      EXPECT_EQ(graph->AddFilter(parser.Get(), u"Parser"), S_OK);
      EXPECT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), S_OK);
      o.tries = g_tries.load();
      o.demuxers = static_cast<int>(g_demuxers.size());
      for (const auto& d : g_demuxers) o.probes += d->ProbesMade();
      if (!g_demuxers.empty()) {
        for (const auto& pin : PinsOf(g_demuxers.front().Get(), PINDIR_OUTPUT)) {
          PIN_INFO info{};
          EXPECT_EQ(pin->QueryPinInfo(&info), S_OK);
          if (info.pFilter != nullptr) info.pFilter->Release();
          const std::u16string name(info.achName);
          o.pins.push_back(std::string(name.begin(), name.end()) + (PeerOf(pin.Get()) ? "+" : ""));
        }
      }
    }
    return o;
  }
};

TEST_F(DemuxRender, FurtherStreamsAreNotTriedAndTheFileIsProbedOnce) {
  const Outcome two = RenderStreams(2);
  const Outcome thirty = RenderStreams(30);
  EXPECT_EQ(two.demuxers, 1);
  EXPECT_EQ(two.probes, 1);
  EXPECT_EQ(thirty.demuxers, 1);
  EXPECT_EQ(thirty.probes, 1);
  // As many tries of a registered filter whatever the number of streams.
  EXPECT_GT(two.tries, 0);
  EXPECT_EQ(thirty.tries, two.tries);
  EXPECT_EQ(two.pins, (std::vector<std::string>{"Audio 1+", "~Audio 2"}));
  ASSERT_EQ(thirty.pins.size(), 30u);
  EXPECT_EQ(thirty.pins.front(), "Audio 1+");
  EXPECT_EQ(thirty.pins.back(), "~Audio 30");
}

}  // namespace
