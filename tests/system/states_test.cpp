// Every class that the system registry installs, driven through its life unconnected: create
// it, check that every interface it answers leads to one identity, enumerate its pins and their
// types, Pause, Run and Stop it twice, release it, and find no COM object or task memory left.
// The classes are read from the registry, so a filter registered later is covered too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "com/com.h"
#include "dshow/dshow.h"
#include "system/system_registry.h"

namespace {

std::vector<CLSID> InstalledClasses() {
  InstallSystemRegistry();
  return CoGetClassRegistry().Classes();
}

std::string TestName(const testing::TestParamInfo<CLSID>& info) {
  std::string name;
  for (const char c : GuidToString(info.param)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    if (c == '-') name += '_';
  }
  return name;
}

// Every interface the layer declares; an object may answer any of them.
const IID* const kInterfaces[] = {
    &IID_IUnknown,        &IID_IPersist,          &IID_IMediaFilter,      &IID_IBaseFilter,     &IID_IPin,
    &IID_IMemInputPin,    &IID_IAsyncReader,      &IID_IFileSourceFilter, &IID_IFileSinkFilter, &IID_IAMStreamConfig,
    &IID_IStream,         &IID_ISequentialStream, &IID_IEnumPins,         &IID_IEnumMediaTypes, &IID_IEnumFilters,
    &IID_IEnumMoniker,    &IID_IFilterGraph,      &IID_IGraphBuilder,     &IID_IMediaControl,   &IID_IMediaEvent,
    &IID_IMediaEventSink, &IID_ICreateDevEnum,    &IID_IMoniker,          &IID_IPropertyBag,    &IID_IMediaSample,
    &IID_IReferenceClock,
};

// Each interface the object answers gives back the object's IUnknown and answers itself; the
// references taken are all returned. The count of interfaces answered comes back.
int ExpectOneIdentity(IUnknown* object, const std::string& what) {
  ComPtr<IUnknown> identity;
  EXPECT_EQ(object->QueryInterface(IID_PPV_ARGS(identity.GetAddressOf())), S_OK) << what;
  int answered = 0;
  for (const IID* iid : kInterfaces) {
    ComPtr<IUnknown> asked;
    const HRESULT hr = object->QueryInterface(*iid, reinterpret_cast<void**>(asked.GetAddressOf()));
    if (hr == E_NOINTERFACE) {
      EXPECT_FALSE(asked) << what << ": a refusal hands out nothing";
      continue;
    }
    EXPECT_EQ(hr, S_OK) << what << " " << GuidToString(*iid);
    if (!asked) continue;
    ++answered;
    ComPtr<IUnknown> back, again;
    EXPECT_EQ(asked->QueryInterface(IID_PPV_ARGS(back.GetAddressOf())), S_OK);
    EXPECT_EQ(back.Get(), identity.Get()) << what << ": IUnknown through " << GuidToString(*iid);
    EXPECT_EQ(asked->QueryInterface(*iid, reinterpret_cast<void**>(again.GetAddressOf())), S_OK);
    EXPECT_EQ(again.Get(), asked.Get()) << what << ": " << GuidToString(*iid) << " through itself";
  }
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(GuidFromText("5fa7e5e5-0000-4000-8000-000000000000"), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  return answered;
}

std::vector<ComPtr<IPin>> EnumeratePins(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> e;
  EXPECT_EQ(filter->EnumPins(e.GetAddressOf()), S_OK);
  if (!e) return pins;
  for (ComPtr<IPin> pin; e->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) pins.push_back(pin);
  return pins;
}

void ExpectPinDescribesItself(IBaseFilter* filter, IPin* pin, const std::string& what) {
  ExpectOneIdentity(pin, what);
  EXPECT_FALSE(IsSameObject(pin, filter)) << what << ": a pin is an object of its own";
  PIN_INFO info{};
  ASSERT_EQ(pin->QueryPinInfo(&info), S_OK) << what;
  EXPECT_TRUE(IsSameObject(info.pFilter, filter)) << what;
  info.pFilter->Release();
  PIN_DIRECTION dir;
  ASSERT_EQ(pin->QueryDirection(&dir), S_OK);
  EXPECT_EQ(dir, info.dir);
  ComPtr<IPin> peer;
  EXPECT_EQ(pin->ConnectedTo(peer.GetAddressOf()), VFW_E_NOT_CONNECTED) << what;
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(pin->EnumMediaTypes(types.GetAddressOf()), S_OK) << what;
  for (AM_MEDIA_TYPE* mt = nullptr; types->Next(1, &mt, nullptr) == S_OK; mt = nullptr) DeleteMediaType(mt);
}

// A filter that cannot start without being told something first says why, with this code.
struct StartRefusal {
  CLSID clsid;
  HRESULT hr;
};
const StartRefusal kStartRefusals[] = {
    {CLSID_FileWriter, SFX_E_NO_FILE_NAME},  // nowhere to write before SetFileName
};

HRESULT ExpectedStart(const CLSID& clsid) {
  for (const StartRefusal& r : kStartRefusals)
    if (r.clsid == clsid) return r.hr;
  return S_OK;
}

FILTER_STATE StateOf(IBaseFilter* filter) {
  FILTER_STATE state = State_Running;
  EXPECT_EQ(filter->GetState(0, &state), S_OK);
  return state;
}

void ExpectStatesCycle(IBaseFilter* filter, HRESULT start, const std::string& what) {
  for (int round = 0; round < 2; ++round) {
    const FILTER_STATE started = SUCCEEDED(start) ? State_Paused : State_Stopped;
    EXPECT_EQ(filter->Pause(), start) << what << " Pause, round " << round;
    EXPECT_EQ(StateOf(filter), started) << what;
    EXPECT_EQ(filter->Run(0), start) << what << " Run, round " << round;
    EXPECT_EQ(StateOf(filter), SUCCEEDED(start) ? State_Running : State_Stopped) << what;
    EXPECT_EQ(filter->Stop(), S_OK) << what << " Stop, round " << round;
    EXPECT_EQ(StateOf(filter), State_Stopped) << what;
  }
  // Run straight from Stopped pauses on the way.
  EXPECT_EQ(filter->Run(0), start) << what;
  EXPECT_EQ(filter->Stop(), S_OK) << what;
}

class States : public testing::TestWithParam<CLSID> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    liveObjects_ = CoGetLiveObjectCount();
    liveBlocks_ = CoTaskMemLiveBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(CoGetLiveObjectCount(), liveObjects_) << "COM objects left alive";
    EXPECT_EQ(CoTaskMemLiveBlocks(), liveBlocks_) << "task memory left";
    CoUninitialize();
  }
  long liveObjects_ = 0;
  long liveBlocks_ = 0;
};

TEST_P(States, CreatePinsPauseRunStopRelease) {
  const CLSID clsid = GetParam();
  const std::string what = GuidToString(clsid);
  ComPtr<IUnknown> object;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(object.GetAddressOf())), S_OK) << what;
  EXPECT_GE(ExpectOneIdentity(object.Get(), what), 2) << "IUnknown and at least one interface of its own";
  ComPtr<IBaseFilter> filter;
  if (FAILED(object.As(&filter))) return;  // not a filter (the graph, the device enumerator)

  CLSID reported{};
  ASSERT_EQ(filter->GetClassID(&reported), S_OK);
  EXPECT_EQ(reported, clsid);
  const std::vector<ComPtr<IPin>> pins = EnumeratePins(filter.Get());
  EXPECT_FALSE(pins.empty()) << what << ": every filter has a pin";
  for (std::size_t i = 0; i < pins.size(); ++i)
    ExpectPinDescribesItself(filter.Get(), pins[i].Get(), what + " pin " + std::to_string(i));

  ExpectStatesCycle(filter.Get(), ExpectedStart(clsid), what);
  // The pins still describe themselves after the cycle.
  for (const ComPtr<IPin>& pin : pins) {
    PIN_DIRECTION dir;
    EXPECT_EQ(pin->QueryDirection(&dir), S_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(Installed, States, testing::ValuesIn(InstalledClasses()), TestName);

// The iteration above is only as good as the list: the built-in classes are on it, and so is
// every filter that a render may add by itself.
TEST(InstalledClasses, HoldTheFrameworkTheBuiltInFiltersAndEveryRenderCandidate) {
  const std::vector<CLSID> classes = InstalledClasses();
  const auto has = [&](const CLSID& c) { return std::find(classes.begin(), classes.end(), c) != classes.end(); };
  for (const CLSID& c :
       {CLSID_FilterGraph, CLSID_SystemDeviceEnum, CLSID_AsyncReader, CLSID_WAVEParser, CLSID_WavDest, CLSID_FileWriter})
    EXPECT_TRUE(has(c)) << GuidToString(c);
  const std::vector<RegisteredFilter> candidates = CoGetClassRegistry().RegisteredFilters();
  for (const RegisteredFilter& f : candidates) EXPECT_TRUE(has(f.clsid)) << GuidToString(f.clsid);
  for (const CategoryMember& m : CoGetClassRegistry().CategoryMembers(CLSID_AudioCompressorCategory))
    EXPECT_TRUE(has(m.clsid)) << GuidToString(m.clsid);
}

}  // namespace
