/*
 * Answers the framework's calls from fields that a test has filled in, and notes many of them in
 * the world's event list so that their order can be checked. On the catalogue side a caller goes
 * from the device enumerator through monikers to a filter, its pins and a pin's stream
 * configuration. On the job side the graph, its control and its event share one FakeGraphScript.
 * Interface pointers go out through HandOut or QueryInterface, which count them, and Unbalanced
 * settles the account at the end.
 */
#include "fake_objects.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "com/strconv.h"

// Logs the name before looking at the count, so an extra release appears in the log too. The count
// stops at 0 instead of going negative: after one AddRef, the first Release returns 0 and the
// second sets overReleased_.
ULONG FakeBase::CountRelease() {
  ++releases_;
  world_->releaseLog_.push_back(name_);
  if (refs_ == 0) {
    overReleased_ = true;
    return 0;
  }
  return static_cast<ULONG>(--refs_);
}

FakeWorld::FakeWorld() = default;
FakeWorld::~FakeWorld() = default;

// Lists offenders in the order they were made; an empty string means all balance. The flag is
// tested as well because an over-released fake can have a count of 0, as in "pin (refs 0,
// over-released) ".
std::string FakeWorld::Unbalanced() const {
  std::string out;
  for (const auto& o : objects_) {
    if (o->refs() != 0 || o->overReleased())
      out += o->name() + " (refs " + std::to_string(o->refs()) + (o->overReleased() ? ", over-released" : "") + ") ";
  }
  return out;
}

// --- Catalogue side ------------------------------------------------------------------------

void* FakeStreamConfig::Answer(REFIID iid) {
  return iid == IID_IUnknown || iid == IID_IAMStreamConfig ? static_cast<IAMStreamConfig*>(this) : nullptr;
}

// Keeps the address only, not the media type behind it, so the entry must not be read through once
// the caller has freed the block.
HRESULT FakeStreamConfig::SetFormat(AM_MEDIA_TYPE* pmt) {
  setFormatCalls.push_back(pmt);
  world()->events().push_back("SetFormat " + name());
  return setFormatResult;
}

HRESULT FakeStreamConfig::GetNumberOfCapabilities(int* piCount, int* piSize) {
  if (failCount) return E_FAIL;
  *piCount = static_cast<int>(caps.size());
  *piSize = sizeof(AUDIO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT FakeStreamConfig::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  if (iIndex < 0 || iIndex >= static_cast<int>(caps.size()) || ppmt == nullptr || pSCC == nullptr) return E_INVALIDARG;
  const FakeCaps& c = caps[static_cast<std::size_t>(iIndex)];
  *ppmt = nullptr;
  // A failing entry leaves pSCC untouched; a success code without a media type fills pSCC but
  // still leaves *ppmt null.
  if (FAILED(c.hr)) return c.hr;
  std::memset(pSCC, 0xAB, sizeof(AUDIO_STREAM_CONFIG_CAPS));
  if (!c.hasMediaType) return c.hr;
  auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  std::memset(pmt, 0, sizeof *pmt);
  pmt->majortype = MEDIATYPE_Audio;
  pmt->subtype = MediaSubtypeFromTag(c.wfx.wFormatTag);
  pmt->formattype = FORMAT_WaveFormatEx;
  if (c.cbFormat != 0) {
    pmt->cbFormat = c.cbFormat;
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(c.cbFormat));
    std::memset(pmt->pbFormat, 0, c.cbFormat);
    // Copies what fits: a cbFormat of 16 cuts off the tail of wfx, and in a longer block the bytes
    // past it stay zero. With 0 this is skipped and pbFormat stays null.
    std::memcpy(pmt->pbFormat, &c.wfx, std::min<std::size_t>(c.cbFormat, sizeof(WAVEFORMATEX)));
  }
  if (c.withUnk) {
    FakeUnknown* unk = world()->Make<FakeUnknown>(name() + ".unk" + std::to_string(iIndex));
    HandOut(static_cast<IUnknown*>(unk), &pmt->pUnk);
  }
  *ppmt = pmt;
  return c.hr;
}

void* FakePin::Answer(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IPin) return static_cast<IPin*>(this);
  if (iid == IID_IAMStreamConfig) {
    // Counted before the null check, so asking a pin that has no configuration is counted too.
    ++configQueries;
    if (config_ != nullptr) {
      return reinterpret_cast<void*>(static_cast<IAMStreamConfig*>(config_));
    }
  }
  return nullptr;
}

HRESULT FakeEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  // Accepts just the one-at-a-time form, the only one in which COM lets pcFetched be null.
  if (cPins != 1 || pcFetched != nullptr) return E_INVALIDARG;
  if (next_ >= pins_.size()) {
    *ppPins = nullptr;
    return S_FALSE;
  }
  HandOut(static_cast<IPin*>(pins_[next_++]), ppPins);
  return S_OK;
}

void* FakeFilter::Answer(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist)
    return static_cast<IBaseFilter*>(this);
  // The sink is a counted object of its own, so this reference is added to the sink's count and
  // not to the filter's.
  if (iid == IID_IFileSinkFilter && sink != nullptr) {
    return reinterpret_cast<void*>(static_cast<IFileSinkFilter*>(sink));
  }
  return nullptr;
}

HRESULT FakeFilter::EnumPins(IEnumPins** ppEnum) {
  *ppEnum = nullptr;
  if (FAILED(enumPinsResult)) return enumPinsResult;
  // The new enumerator gets a copy of pins: it starts at the first pin, and later changes to the
  // filter's list do not reach it.
  FakeEnumPins* e = world()->Make<FakeEnumPins>(name() + ".enumPins", pins);
  HandOut(static_cast<IEnumPins*>(e), ppEnum);
  return S_OK;
}

HRESULT FakePropertyBag::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) {
  if (pErrorLog != nullptr || pVar == nullptr) return E_INVALIDARG;
  if (std::u16string_view(pszPropName) != u"FriendlyName") return E_INVALIDARG;
  // Tested first, so it wins when friendlyName is set as well.
  if (nameIsNumber) {
    pVar->vt = VT_I4;
    pVar->lVal = 42;
    return S_OK;
  }
  if (!friendlyName) return E_FAIL;
  pVar->vt = VT_BSTR;
  // The explicit length keeps embedded NULs. The string becomes the caller's to free.
  pVar->bstrVal = SysAllocStringLen(friendlyName->data(), static_cast<UINT>(friendlyName->size()));
  return S_OK;
}

HRESULT FakeMoniker::BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (pbc != nullptr || pmkToLeft != nullptr || riid != IID_IBaseFilter) return E_INVALIDARG;
  // Counted before the factory is asked, so a failed bind counts, but one refused for its
  // arguments does not.
  ++binds;
  world()->events().push_back("BindToObject " + name());
  if (!makeFilter) return E_FAIL;
  FakeFilter* f = makeFilter();
  if (f == nullptr) return E_OUTOFMEMORY;
  HandOut(static_cast<IBaseFilter*>(f), reinterpret_cast<IBaseFilter**>(ppv));
  return S_OK;
}

HRESULT FakeMoniker::BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (pbc != nullptr || pmkToLeft != nullptr || riid != IID_IPropertyBag) return E_INVALIDARG;
  if (bag == nullptr) return E_FAIL;
  HandOut(static_cast<IPropertyBag*>(bag), reinterpret_cast<IPropertyBag**>(ppv));
  return S_OK;
}

HRESULT FakeEnumMoniker::Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) {
  if (celt != 1 || pceltFetched != nullptr) return E_INVALIDARG;
  if (next_ >= monikers.size()) {
    *rgelt = nullptr;
    return endResult;
  }
  HandOut(static_cast<IMoniker*>(monikers[next_++]), rgelt);
  return S_OK;
}

HRESULT FakeDevEnum::CreateClassEnumerator(REFCLSID clsid, IEnumMoniker** ppEnum, DWORD flags) {
  // Recorded ahead of the checks, so refused and failed requests are listed too.
  asked.push_back(clsid);
  *ppEnum = nullptr;
  if (flags != 0) return E_INVALIDARG;
  if (FAILED(failWith)) return failWith;
  // S_FALSE is a success code: a caller that tests SUCCEEDED alone would go on with a null
  // enumerator.
  if (category == nullptr) return S_FALSE;
  HandOut(static_cast<IEnumMoniker*>(category), ppEnum);
  return S_OK;
}

// --- Job side --------------------------------------------------------------------------------

HRESULT FakeFileSink::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  if (pmt != nullptr) return E_INVALIDARG;
  fileName = pszFileName;
  world()->events().push_back("SetFileName");
  return S_OK;
}

HRESULT FakeMediaControl::Run() {
  world()->events().push_back("Run");
  return script_->runResult;
}

HRESULT FakeMediaControl::Stop() {
  ++script_->stops;
  world()->events().push_back("Stop");
  return S_OK;
}

HRESULT FakeMediaEvent::GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG) {
  if (script_->queuedEvents.empty()) return E_ABORT;
  *code = script_->queuedEvents.front().first;
  *p1 = script_->queuedEvents.front().second;
  *p2 = 0;
  script_->queuedEvents.pop_front();
  return S_OK;
}

HRESULT FakeMediaEvent::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
  ++script_->waits;
  world()->events().push_back("Wait " + std::to_string(msTimeout));
  FakeWaitPass pass;  // an exhausted script completes, so that no test can hang
  pass.hr = S_OK;
  pass.evCode = EC_COMPLETE;
  if (!script_->passes.empty()) {
    pass = script_->passes.front();
    script_->passes.pop_front();
  }
  // Opening in append mode creates a missing file without emptying an existing one, and the inner
  // braces close it before the resize. A destSize of 0 empties the file.
  if (pass.destSize >= 0) {
    { std::ofstream touch(script_->destPath, std::ios::app); }
    std::filesystem::resize_file(script_->destPath, static_cast<std::uintmax_t>(pass.destSize));
  }
  *pEvCode = pass.evCode;
  return pass.hr;
}

// name is copied into FakeBase, not moved, because the body still builds on it: "graph" gives
// "graph.control" and "graph.event".
FakeGraph::FakeGraph(FakeWorld* w, std::string name, FakeGraphScript* s) : FakeBase(w, name), script_(s) {
  control_ = w->Make<FakeMediaControl>(name + ".control", s);
  event_ = w->Make<FakeMediaEvent>(name + ".event", s);
}

void* FakeGraph::Answer(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph)
    return static_cast<IGraphBuilder*>(this);
  // The control and the event are separate counted objects, so the test sees each reference.
  if (iid == IID_IMediaControl && script_->hasMediaControl) {
    return reinterpret_cast<void*>(static_cast<IMediaControl*>(control_));
  }
  if (iid == IID_IMediaEvent && script_->hasMediaEvent) {
    return reinterpret_cast<void*>(static_cast<IMediaEvent*>(event_));
  }
  return nullptr;
}

HRESULT FakeGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  added.emplace_back(pFilter, pName);
  world()->events().push_back("AddFilter " + WideToUtf8(pName));
  return S_OK;
}

HRESULT FakeGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) {
  if (lpcwstrPlayList != nullptr) return E_INVALIDARG;
  renderedFile = lpcwstrFile;
  world()->events().push_back("RenderFile");
  return script_->renderResult;
}
