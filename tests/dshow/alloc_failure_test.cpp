// Allocation failure: the Nth allocation of an operation fails (operator new throws
// std::bad_alloc, its nothrow forms return null), for N = 1, 2, ... until the operation makes
// fewer than N allocations. Each time the operation must end in a failure code (or in exactly
// the result it has without the failure), no exception may leave an interface method, no
// streaming thread may end the process, and no COM object nor block of task memory may be left.
//
// The operations: RenderFile of a small WAV source into a WAV destination graph, a short encode
// (the job's four filters, RenderFile, SetFormat, Run until the graph ends), and the walk of the
// audio compressor category that the catalogue makes (every codec's display name). FFmpeg's own
// allocations (av_malloc) do not go through operator new and are outside this test.
//
// Only the operation itself is armed: the test's own bookkeeping and the final Release of the
// graph run unarmed (a destructor cannot report a failure, so the graph's teardown is not a
// place that may fail).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "codecs/codec_table.h"
#include "codecs/codecs.h"
#include "codecs/decoder_filter.h"
#include "com_fixture.h"
#include "dshow/dshow.h"
#include "filters/filters.h"
#include "pcm_synthesis.h"
#include "temp_dir.h"
#include "wav_builder.h"

// --- the failing allocator ---

namespace {

std::atomic<long> g_left{0};  // allocations up to and including the failing one; 0: disarmed
std::atomic<bool> g_fired{false};

bool FailThisOne() {
  if (g_left.load(std::memory_order_relaxed) <= 0) return false;
  if (g_left.fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  g_fired.store(true, std::memory_order_relaxed);
  return true;
}

void* Allocate(std::size_t n) { return std::malloc(n == 0 ? 1 : n); }

// From now on, the nth allocation fails (once).
void Arm(long n) {
  g_fired.store(false);
  g_left.store(n);
}
// Ends the arming; whether the failing allocation came.
bool Disarm() {
  g_left.store(0);
  return g_fired.load();
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = FailThisOne() ? nullptr : Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  void* p = FailThisOne() ? nullptr : Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return FailThisOne() ? nullptr : Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return FailThisOne() ? nullptr : Allocate(n); }
// GCC sees free() of what it takes for a new-expression's block: these are that block's pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Far more than either operation makes; a bound, so that a failure that is never reached
// cannot loop forever.
constexpr long kMaxN = 20000;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

ComPtr<IBaseFilter> AddNew(IGraphBuilder* graph, const CLSID& clsid, const char16_t* name, HRESULT* hr) {
  ComPtr<IBaseFilter> f;
  *hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(f.GetAddressOf()));
  if (SUCCEEDED(*hr)) *hr = graph->AddFilter(f.Get(), name);
  return SUCCEEDED(*hr) ? f : nullptr;
}

HRESULT NameOutput(IBaseFilter* writer, const std::u16string& dest) {
  ComPtr<IFileSinkFilter> sink;
  HRESULT hr = writer->QueryInterface(IID_PPV_ARGS(sink.GetAddressOf()));
  return SUCCEEDED(hr) ? sink->SetFileName(dest.c_str(), nullptr) : hr;
}

// The codec's own output pin takes the first format that its GetStreamCaps offers.
HRESULT SetFirstFormat(IBaseFilter* codec) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = codec->EnumPins(pins.GetAddressOf());
  if (FAILED(hr)) return hr;
  for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
    PIN_DIRECTION dir;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) continue;
    if (FAILED(hr = pin->QueryInterface(IID_PPV_ARGS(config.GetAddressOf())))) return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps;
    if (FAILED(hr = config->GetStreamCaps(0, &mt, reinterpret_cast<BYTE*>(&caps)))) return hr;
    hr = config->SetFormat(mt);
    DeleteMediaType(mt);
    return hr;
  }
  return VFW_E_NOT_FOUND;
}

// What a run that never ends returns: a lost completion or error event.
constexpr HRESULT kNeverEnded = static_cast<HRESULT>(0x8004FFFF);

// Runs the graph until it ends: S_OK for EC_COMPLETE, E_FAIL for an abort, kNeverEnded.
HRESULT RunToEnd(IGraphBuilder* graph) {
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(control.GetAddressOf()));
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_PPV_ARGS(events.GetAddressOf()));
  if (FAILED(hr)) return hr;
  hr = control->Run();
  LONG code = 0;
  // Bounded: a graph that never ends (a lost completion) fails the test instead of hanging it.
  for (int i = 0; SUCCEEDED(hr) && i < 10 && code == 0; ++i) (void)events->WaitForCompletion(1000, &code);
  (void)control->Stop();
  if (FAILED(hr)) return hr;
  if (code == 0) return kNeverEnded;
  return code == EC_COMPLETE ? S_OK : E_FAIL;
}

// What one armed operation leaves: its result, the graph (released unarmed) and, unarmed, what
// the result is made of.
struct Outcome {
  HRESULT hr = E_FAIL;
  ComPtr<IGraphBuilder> graph;
  // The category walk's display names, "|" after each: in a fixed buffer, since the test's own
  // code must not allocate while armed.
  std::array<char16_t, 4096> names{};
  std::size_t namesLength = 0;
};

// The catalogue's walk: the audio compressor category's monikers and each one's FriendlyName.
Outcome NameEveryCodec() {
  Outcome o;
  ComPtr<ICreateDevEnum> devices;
  o.hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(devices.GetAddressOf()));
  if (FAILED(o.hr)) return o;
  ComPtr<IEnumMoniker> monikers;
  o.hr = devices->CreateClassEnumerator(CLSID_AudioCompressorCategory, monikers.GetAddressOf(), 0);
  if (o.hr != S_OK) {
    if (SUCCEEDED(o.hr)) o.hr = E_FAIL;  // the category is not empty
    return o;
  }
  for (ComPtr<IMoniker> m; (o.hr = monikers->Next(1, m.ReleaseAndGetAddressOf(), nullptr)) == S_OK;) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(o.hr = m->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(bag.GetAddressOf())))) return o;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(o.hr = bag->Read(u"FriendlyName", &v, nullptr))) return o;
    for (UINT i = 0; i < SysStringLen(v.bstrVal) && o.namesLength + 1 < o.names.size(); ++i)
      o.names[o.namesLength++] = v.bstrVal[i];
    o.names[o.namesLength++] = u'|';
    if (FAILED(o.hr = VariantClear(&v))) return o;
  }
  if (SUCCEEDED(o.hr)) o.hr = S_OK;  // the walk ends at S_FALSE
  return o;
}

// The filters added beforehand: WAV destination, WAVE parser and File Writer; then RenderFile.
Outcome RenderIntoWavDest(const std::u16string& source, const std::u16string& dest) {
  Outcome o;
  o.hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(o.graph.GetAddressOf()));
  if (FAILED(o.hr)) return o;
  ComPtr<IBaseFilter> wavDest = AddNew(o.graph.Get(), CLSID_WavDest, u"WavDest", &o.hr);
  if (FAILED(o.hr)) return o;
  ComPtr<IBaseFilter> parser = AddNew(o.graph.Get(), CLSID_WAVEParser, u"Parser", &o.hr);
  if (FAILED(o.hr)) return o;
  ComPtr<IBaseFilter> writer = AddNew(o.graph.Get(), CLSID_FileWriter, u"File Writer", &o.hr);
  if (FAILED(o.hr) || FAILED(o.hr = NameOutput(writer.Get(), dest))) return o;
  o.hr = o.graph->RenderFile(source.c_str(), nullptr);
  return o;
}

// The job's graph: WAV destination, the codec, WAVE parser, File Writer; render, format, run.
Outcome EncodeWith(const CLSID& codec, const std::u16string& source, const std::u16string& dest) {
  Outcome o;
  o.hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(o.graph.GetAddressOf()));
  if (FAILED(o.hr)) return o;
  ComPtr<IBaseFilter> wavDest = AddNew(o.graph.Get(), CLSID_WavDest, u"WavDest", &o.hr);
  if (FAILED(o.hr)) return o;
  ComPtr<IBaseFilter> filter = AddNew(o.graph.Get(), codec, u"ACM Codec", &o.hr);
  if (FAILED(o.hr)) return o;
  ComPtr<IBaseFilter> parser = AddNew(o.graph.Get(), CLSID_WAVEParser, u"Parser", &o.hr);
  if (FAILED(o.hr)) return o;
  ComPtr<IBaseFilter> writer = AddNew(o.graph.Get(), CLSID_FileWriter, u"File Writer", &o.hr);
  if (FAILED(o.hr) || FAILED(o.hr = NameOutput(writer.Get(), dest))) return o;
  if (FAILED(o.hr = o.graph->RenderFile(source.c_str(), nullptr))) return o;
  if (FAILED(o.hr = SetFirstFormat(filter.Get()))) return o;
  o.hr = RunToEnd(o.graph.Get());
  return o;
}

// The graph's shape, read unarmed: each filter's name and how many of its pins are connected.
std::string Shape(IGraphBuilder* graph) {
  std::string shape;
  ComPtr<IEnumFilters> filters;
  if (FAILED(graph->EnumFilters(filters.GetAddressOf()))) return "?";
  for (ComPtr<IBaseFilter> f; filters->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
    FILTER_INFO info{};
    if (SUCCEEDED(f->QueryFilterInfo(&info)) && info.pGraph) info.pGraph->Release();
    int connected = 0;
    ComPtr<IEnumPins> pins;
    if (SUCCEEDED(f->EnumPins(pins.GetAddressOf())))
      for (ComPtr<IPin> p, peer; pins->Next(1, p.ReleaseAndGetAddressOf(), nullptr) == S_OK;)
        if (SUCCEEDED(p->ConnectedTo(peer.ReleaseAndGetAddressOf()))) ++connected;
    std::string name(info.achName, info.achName + std::char_traits<char16_t>::length(info.achName));
    name = name.substr(name.rfind('/') + 1);  // the source is named by its path
    shape += name + ":" + std::to_string(connected) + " ";
  }
  return shape;
}

class AllocFailureTest : public ComFixture {
 protected:
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterBuiltInFilters(registry);
    RegisterInstalledCodecs(registry);
    RegisterAudioDecoder(registry);
  }

  // A tenth of a second of a mono tone at 8 kHz: one sample's worth of streaming.
  std::string WriteSource() const {
    const std::string path = dir_.File("in.wav");
    wavetest::WriteFile(path, wavetest::PcmWav(1, 8000, SampleType::S16, PcmBytes(Tones(1, 8000, 800), SampleType::S16)));
    return path;
  }

  // Runs op armed at N = 1, 2, ... until it makes fewer than N allocations. result(outcome)
  // reads, unarmed, what a successful op made; each success must match the unarmed one's.
  template <class Op, class Result>
  void EveryAllocationFails(Op op, Result result) {
    Outcome reference = op();
    ASSERT_EQ(reference.hr, S_OK);
    const std::string expected = result(reference);
    ASSERT_FALSE(expected.empty());
    reference = Outcome{};
    int failures = 0;
    long n = 1;
    for (; n <= kMaxN && failures < 5; ++n) {
      LiveObjectCheck live;
      bool fired = false;
      Outcome o;
      try {
        Arm(n);
        o = op();
        fired = Disarm();
      } catch (...) {
        fired = Disarm();
        ADD_FAILURE() << "allocation " << n << ": an exception left an interface method";
        ++failures;
        continue;
      }
      if (o.hr == kNeverEnded) {
        ADD_FAILURE() << "allocation " << n << " failed, and the graph never ended";
        ++failures;
      }
      if (SUCCEEDED(o.hr)) {
        const std::string got = result(o);
        if (got != expected) {
          ADD_FAILURE() << "allocation " << n << " failed, yet the operation succeeded with another result:\n  " << got
                        << "\ninstead of\n  " << expected;
          ++failures;
        }
      }
      const HRESULT hr = o.hr;
      o = Outcome{};
      if (CoGetLiveObjectCount() != live.objects() || CoTaskMemLiveBlocks() != live.blocks()) {
        ADD_FAILURE() << "allocation " << n << " failed: objects or task memory left";
        ++failures;
      }
      live.ExpectUnchanged();
      if (!fired) {
        EXPECT_EQ(hr, S_OK);
        break;
      }
    }
    EXPECT_LE(n, kMaxN) << "the operation makes more allocations than the test's bound";
    std::printf("allocations of the operation: %ld\n", n - 1);
  }

  TempDir dir_;
};

TEST_F(AllocFailureTest, RenderFileIntoTheWavDestination) {
  const std::u16string source = Wide(WriteSource());
  const std::u16string dest = Wide(dir_.File("out.wav"));
  EveryAllocationFails([&] { return RenderIntoWavDest(source, dest); },
                       [](const Outcome& o) { return Shape(o.graph.Get()); });
}

TEST_F(AllocFailureTest, TheCatalogueWalkOfTheCodecCategory) {
  EveryAllocationFails([] { return NameEveryCodec(); },
                       [](const Outcome& o) { return std::string(o.names.begin(), o.names.begin() + o.namesLength); });
}

TEST_F(AllocFailureTest, ShortEncodeRunToTheEnd) {
  const CodecDescriptor* ima = nullptr;
  for (const CodecDescriptor& c : CodecTable())
    if (c.formatTag == 0x0011) ima = &c;
  ASSERT_NE(ima, nullptr);
  const std::u16string source = Wide(WriteSource());
  const std::string destPath = dir_.File("out.wav");
  const std::u16string dest = Wide(destPath);
  EveryAllocationFails([&] { return EncodeWith(ima->clsid, source, dest); },
                       [&](const Outcome&) {
                         const wavetest::Bytes bytes = wavetest::ReadFile(destPath);
                         return std::string(bytes.begin(), bytes.end());
                       });
}

// The decoder's thread and its delivery queue: an IMA ADPCM source (our own encode, made
// unarmed) decoded on its way into the PCM codec.
TEST_F(AllocFailureTest, ShortDecodeThroughTheQueueRunToTheEnd) {
  const CodecDescriptor* ima = nullptr;
  const CodecDescriptor* pcm = nullptr;
  for (const CodecDescriptor& c : CodecTable()) {
    if (c.formatTag == 0x0011) ima = &c;
    if (c.formatTag == 0x0001 && pcm == nullptr) pcm = &c;
  }
  ASSERT_NE(ima, nullptr);
  ASSERT_NE(pcm, nullptr);
  const std::u16string adpcm = Wide(dir_.File("adpcm.wav"));
  ASSERT_EQ(EncodeWith(ima->clsid, Wide(WriteSource()), adpcm).hr, S_OK);
  const std::string destPath = dir_.File("out.wav");
  const std::u16string dest = Wide(destPath);
  EveryAllocationFails([&] { return EncodeWith(pcm->clsid, adpcm, dest); },
                       [&](const Outcome& o) {
                         const wavetest::Bytes bytes = wavetest::ReadFile(destPath);
                         return Shape(o.graph.Get()) + std::string(bytes.begin(), bytes.end());
                       });
}

}  // namespace
