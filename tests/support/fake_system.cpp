/*
 * Answers class creation by CLSID with fakes built in one test's world. Install registers a
 * creator for each factory that is set; a creator runs its factory and passes the result out
 * through QueryInterface. The creators take no context argument, so they reach the test's system
 * through a global that the constructor sets and the destructor clears.
 */
#include "fake_system.h"

#include <cassert>

#include "dshow/strmif.h"

namespace {
FakeSystem* g_system = nullptr;

template <class T>
HRESULT Answer(T* object, REFIID iid, void** ppv) {
  *ppv = nullptr;
  if (object == nullptr) return E_OUTOFMEMORY;
  return object->QueryInterface(iid, ppv);
}

HRESULT CreateDevEnum(REFIID iid, void** ppv) { return Answer(g_system->devEnum, iid, ppv); }
HRESULT CreateGraph(REFIID iid, void** ppv) { return Answer(g_system->makeGraph(), iid, ppv); }
HRESULT CreateWavDest(REFIID iid, void** ppv) { return Answer(g_system->makeWavDest(), iid, ppv); }
HRESULT CreateParser(REFIID iid, void** ppv) { return Answer(g_system->makeParser(), iid, ppv); }
HRESULT CreateFileWriter(REFIID iid, void** ppv) { return Answer(g_system->makeFileWriter(), iid, ppv); }
}  // namespace

FakeSystem::FakeSystem() {
  // One system at a time: a second would turn the first one's creators to its own fakes.
  assert(g_system == nullptr);
  g_system = this;
  devEnum = world.Make<FakeDevEnum>("devEnum");
  category = world.Make<FakeEnumMoniker>("category");
  devEnum->category = category;
}

FakeSystem::~FakeSystem() {
  // The registry goes out of effect first, while g_system is still set for the creators.
  scope_.reset();
  g_system = nullptr;
}

FakeMoniker* FakeSystem::AddCodec(const std::string& name, std::vector<std::vector<FakeCaps>> pins, int inputPins) {
  const std::string id = "codec" + std::to_string(category->monikers.size());
  FakeMoniker* moniker = world.Make<FakeMoniker>(id + ".moniker");
  moniker->bag = world.Make<FakePropertyBag>(id + ".bag");
  moniker->bag->friendlyName = std::u16string(name.begin(), name.end());
  FakeWorld* w = &world;
  // The lambda keeps its own copies of id and pins and its own count n: the second bind of codec0
  // makes codec0.filter1. Input pins go in first, so output p sits at index inputPins + p.
  moniker->makeFilter = [w, id, pins, inputPins, n = 0]() mutable {
    const std::string fid = id + ".filter" + std::to_string(n++);
    FakeFilter* filter = w->Make<FakeFilter>(fid);
    for (int i = 0; i < inputPins; ++i)
      filter->pins.push_back(w->Make<FakePin>(fid + ".in" + std::to_string(i), PINDIR_INPUT, nullptr));
    for (std::size_t p = 0; p < pins.size(); ++p) {
      FakeStreamConfig* config = w->Make<FakeStreamConfig>(fid + ".config" + std::to_string(p));
      config->caps = pins[p];
      filter->pins.push_back(w->Make<FakePin>(fid + ".out" + std::to_string(p), PINDIR_OUTPUT, config));
    }
    return filter;
  };
  category->monikers.push_back(moniker);
  return moniker;
}

void FakeSystem::UseJobFakes() {
  makeGraph = [this] {
    ++graphsMade;
    graph = world.Make<FakeGraph>("graph", &script);
    return graph;
  };
  makeWavDest = [this] { return wavDest = world.Make<FakeFilter>("wavDest"); };
  makeParser = [this] { return parser = world.Make<FakeFilter>("parser"); };
  makeFileWriter = [this] {
    fileWriter = world.Make<FakeFilter>("fileWriter");
    // The flag is read at each creation, so a test can still clear it after UseJobFakes.
    if (fileWriterHasSink) fileWriter->sink = fileSink = world.Make<FakeFileSink>("fileSink");
    return fileWriter;
  };
}

// A factory must be set before this call to be registered; replacing it later still takes effect,
// since the creators look it up when they run.
void FakeSystem::Install() {
  if (devEnum != nullptr) registry_.RegisterClass(CLSID_SystemDeviceEnum, CreateDevEnum);
  if (makeGraph) registry_.RegisterClass(CLSID_FilterGraph, CreateGraph);
  if (makeWavDest) registry_.RegisterClass(CLSID_WavDest, CreateWavDest);
  if (makeParser) registry_.RegisterClass(CLSID_WAVEParser, CreateParser);
  if (makeFileWriter) registry_.RegisterClass(CLSID_FileWriter, CreateFileWriter);
  scope_.emplace(registry_);
}
