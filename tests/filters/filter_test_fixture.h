// The fixture of the built-in filter tests: COM initialised, an isolated class table with the
// framework's and the built-in filters' classes, and a check at the end that every COM object
// and every block of task memory made during the test is gone again. Helpers build and run the
// conversion graph: file source -> WAVE parser -> pass-through -> WAV destination -> File Writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "com/com.h"
#include "com_fixture.h"
#include "dshow/dshow.h"
#include "demux/demux.h"
#include "filters/filters.h"
#include "filters/wav_dest.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "test_filters.h"
#include "wav_builder.h"

namespace filtertest {

class FiltersTest : public ComFixture {
 protected:
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterBuiltInFilters(registry);
    RegisterAvDemultiplexer(registry);
  }

  template <class I>
  ComPtr<I> Create(const CLSID& clsid) {
    ComPtr<I> p;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(p.GetAddressOf())), S_OK);
    return p;
  }

  // The conversion graph, with a pass-through filter in the codec's place.
  struct Graph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<CWavDestFilter> wavDest;
    ComPtr<sfx_test::CTestTransform> pass;
    ComPtr<IBaseFilter> parser, writer;
  };

  // Adds the filters in the job's order, names the output and renders the source.
  HRESULT Build(const std::string& source, const std::string& dest, Graph* g, GUID passSubtype = MEDIASUBTYPE_PCM,
                std::uint64_t rf64Limit = 0) {
    g->graph = Create<IGraphBuilder>(CLSID_FilterGraph);
    g->wavDest = ComPtr<CWavDestFilter>::Adopt(new CWavDestFilter());
    if (rf64Limit != 0) g->wavDest->SetRf64LimitForTesting(rf64Limit);
    g->pass = sfx_test::MakeTestFilter<sfx_test::CTestTransform>();
    g->pass->accept.sub = passSubtype;
    g->parser = Create<IBaseFilter>(CLSID_WAVEParser);
    g->writer = Create<IBaseFilter>(CLSID_FileWriter);
    g->graph->AddFilter(g->wavDest.Get(), u"WavDest");
    g->graph->AddFilter(g->pass.Get(), u"ACM Codec");
    g->graph->AddFilter(g->parser.Get(), u"Parser");
    g->graph->AddFilter(g->writer.Get(), u"File Writer");
    ComPtr<IFileSinkFilter> sink;
    EXPECT_EQ(g->writer.As(&sink), S_OK);
    if (!dest.empty()) {
      EXPECT_EQ(sink->SetFileName(Utf8ToWide(dest).c_str(), nullptr), S_OK);
    }
    return g->graph->RenderFile(Utf8ToWide(source).c_str(), nullptr);
  }

  // Runs the graph until it ends; the ending event (0 when it never ended) and Run's result.
  LONG RunToEnd(IGraphBuilder* graph, HRESULT* runResult = nullptr) {
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    EXPECT_EQ(graph->QueryInterface(IID_PPV_ARGS(control.GetAddressOf())), S_OK);
    EXPECT_EQ(graph->QueryInterface(IID_PPV_ARGS(events.GetAddressOf())), S_OK);
    const HRESULT hr = control->Run();
    if (runResult) *runResult = hr;
    LONG code = 0;
    if (SUCCEEDED(hr)) {
      // Bounded: a graph that never ends fails the test instead of hanging it.
      for (int i = 0; i < 120 && code == 0; ++i) events->WaitForCompletion(1000, &code);
    }
    control->Stop();
    return code;
  }
};

}  // namespace filtertest
