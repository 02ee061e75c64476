// libFuzzer target: a whole file through the real graph. Each input is written to a temporary
// file, which the file source opens and the WAVE parser reads; a null renderer takes the
// uncompressed stream, and the graph's Connect puts the registered audio decoder in between for
// a compressed one, so that damaged ADPCM, MP3, AAC ... frames reach libavcodec's decoders. A file the parser accepts is
// run to its end (bounded), then everything is released: the live COM objects must be back where they were, whatever the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "codecs/decoder_filter.h"
#include "com/class_registry.h"
#include "com/combase.h"
#include "com/refcount.h"
#include "com/strconv.h"
#include "dshow/dshow.h"
#include "demux/demux.h"
#include "filters/filters.h"
#include "null_renderer.h"

namespace {

struct Session {
  Session() {
    RegisterMediaFrameworkClasses(registry);
    RegisterBuiltInFilters(registry);
    RegisterAvDemultiplexer(registry);
    RegisterAudioDecoder(registry);
    scope = new ScopedClassRegistry(registry);  // for the process's life
    if (FAILED(CoInitialize(nullptr))) std::abort();
    std::string tmpl = (std::filesystem::temp_directory_path() / "sfx-wave-graph-XXXXXX").string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    ::close(fd);
    path = tmpl;
    baseObjects = CoGetLiveObjectCount();
  }
  ClassRegistry registry;
  ScopedClassRegistry* scope = nullptr;
  std::string path;
  long baseObjects = 0;
};

Session& TheSession() {
  static Session* s = new Session();
  return *s;
}

bool WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

IPin* PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.GetAddressOf()))) return nullptr;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == wanted) return pin.Detach();
  }
  return nullptr;
}

void RunOne(const std::string& path) {
  ComPtr<IGraphBuilder> graph;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(graph.GetAddressOf()))))
    std::abort();
  ComPtr<IBaseFilter> source, parser;
  if (FAILED(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(source.GetAddressOf()))) ||
      FAILED(CoCreateInstance(CLSID_WAVEParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(parser.GetAddressOf()))))
    std::abort();
  ComPtr<CNullRenderer> renderer = ComPtr<CNullRenderer>::Adopt(new CNullRenderer());
  ComPtr<IFileSourceFilter> load;
  if (FAILED(source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(load.GetAddressOf())))) std::abort();
  if (FAILED(load->Load(Utf8ToWide(path).c_str(), nullptr))) return;
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(parser.Get(), u"Parser");
  graph->AddFilter(renderer.Get(), u"Null");

  ComPtr<IPin> sourceOut = ComPtr<IPin>::Adopt(PinOf(source.Get(), PINDIR_OUTPUT));
  ComPtr<IPin> parserIn = ComPtr<IPin>::Adopt(PinOf(parser.Get(), PINDIR_INPUT));
  ComPtr<IPin> parserOut = ComPtr<IPin>::Adopt(PinOf(parser.Get(), PINDIR_OUTPUT));
  ComPtr<IPin> rendererIn = ComPtr<IPin>::Adopt(PinOf(renderer.Get(), PINDIR_INPUT));
  if (!sourceOut || !parserIn || !parserOut || !rendererIn) std::abort();
  if (FAILED(graph->ConnectDirect(sourceOut.Get(), parserIn.Get(), nullptr))) return;  // refused header
  if (FAILED(graph->Connect(parserOut.Get(), rendererIn.Get()))) return;               // directly, or through the decoder

  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  if (FAILED(graph.As(&control)) || FAILED(graph.As(&events))) std::abort();
  if (FAILED(control->Run())) return;
  LONG code = 0;
  // Inputs are at most 64 KiB: a run that has not ended in 10 s is a hang, which -timeout reports.
  events->WaitForCompletion(10000, &code);
  control->Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session& s = TheSession();
  if (!WriteInput(s.path, data, size)) std::abort();
  RunOne(s.path);
  if (CoGetLiveObjectCount() != s.baseObjects) {
    std::fprintf(stderr, "live COM objects: %ld, expected %ld\n", CoGetLiveObjectCount(), s.baseObjects);
    std::abort();
  }
  return 0;
}
