#include "dshow/base_filter.h"

#include <algorithm>
#include <cstring>

#include "com/com_boundary.h"
#include "com/combase.h"
#include "dshow/base_pin.h"
#include "dshow/enum_snapshot.h"
#include "dshow/errors.h"

CBaseFilter::CBaseFilter(const CLSID& clsid) : clsid_(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::GetClassID(CLSID* pClassID) {
  if (pClassID == nullptr) return E_POINTER;
  *pClassID = clsid_;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  std::lock_guard lock(stateLock_);
  if (state_.load() == State_Stopped) return S_OK;
  // Inputs first: they start refusing samples, so a Receive in flight on a streaming thread
  // returns and the thread that OnInactive joins can end.
  HRESULT result = S_OK;
  for (int i = 0, n = GetPinCount(); i < n; ++i) {
    if (CBasePin* pin = GetPin(i)) {
      const HRESULT hr = ComBoundary([&] { return pin->Inactive(); });
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  // A stop always ends in Stopped: a hook that throws is one more failure to report.
  const HRESULT hr = ComBoundary([&] { return OnInactive(); });
  if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  state_.store(State_Stopped, std::memory_order_release);
  return result;
}

HRESULT CBaseFilter::Pause() {
  std::lock_guard lock(stateLock_);
  const FILTER_STATE state = state_.load();
  if (state == State_Paused) return S_OK;
  if (state == State_Stopped) {
    HRESULT hr = S_OK;
    for (int i = 0, n = GetPinCount(); i < n && SUCCEEDED(hr); ++i)
      if (CBasePin* pin = GetPin(i)) hr = ComBoundary([&] { return pin->Active(); });
    if (SUCCEEDED(hr)) hr = ComBoundary([&] { return OnActive(); });
    if (FAILED(hr)) {
      // Undoing a failed start: the failure is what Pause reports, whatever the undoing says.
      for (int i = 0, n = GetPinCount(); i < n; ++i)
        if (CBasePin* pin = GetPin(i)) (void)ComBoundary([&] { return pin->Inactive(); });
      (void)ComBoundary([&] { return OnInactive(); });
      return hr;
    }
  }
  state_.store(State_Paused, std::memory_order_release);
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME) {
  if (State() == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  std::lock_guard lock(stateLock_);
  const FILTER_STATE state = state_.load();
  if (state == State_Running) return S_OK;
  if (state == State_Stopped) return VFW_E_WRONG_STATE;  // stopped by another thread in between
  const HRESULT hr = ComBoundary([&] { return OnRun(); });
  if (FAILED(hr)) {
    // As in Pause: the failure to run is the result, whatever the undoing says.
    for (int i = 0, n = GetPinCount(); i < n; ++i)
      if (CBasePin* pin = GetPin(i)) (void)ComBoundary([&] { return pin->Inactive(); });
    (void)ComBoundary([&] { return OnInactive(); });
    state_.store(State_Stopped, std::memory_order_release);
    return hr;
  }
  state_.store(State_Running, std::memory_order_release);
  return S_OK;
}

// The timeout is ignored: a call made during a transition returns the old state at once.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  if (State == nullptr) return E_POINTER;
  *State = state_.load(std::memory_order_acquire);
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock*) { return S_OK; }

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  if (pClock == nullptr) return E_POINTER;
  *pClock = nullptr;
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  return ComBoundary([&] {
    CEnumPins::Snapshot pins;
    for (int i = 0, n = GetPinCount(); i < n; ++i)
      if (CBasePin* pin = GetPin(i)) pins.emplace_back(static_cast<IPin*>(pin));
    return CEnumPins::Create(std::move(pins), ppEnum);
  });
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (Id == nullptr || ppPin == nullptr) return E_POINTER;
  *ppPin = nullptr;
  const std::u16string_view id(Id);
  for (int i = 0, n = GetPinCount(); i < n; ++i) {
    CBasePin* pin = GetPin(i);
    if (pin != nullptr && pin->Name() == id) return ComPtr<IPin>(pin).CopyTo(ppPin);
  }
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  {
    std::lock_guard lock(infoLock_);
    const std::size_t n = std::min<std::size_t>(name_.size(), MAX_FILTER_NAME - 1);
    std::memcpy(pInfo->achName, name_.data(), n * sizeof(WCHAR));
    pInfo->achName[n] = 0;
  }
  return ComPtr<IFilterGraph>(Graph()).CopyTo(&pInfo->pGraph);  // a reference for the caller
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  IMediaEventSink* sink = nullptr;
  if (pGraph != nullptr) {
    // Kept weak, as the graph pointer is: the graph owns the filter.
    ComPtr<IMediaEventSink> counted;
    if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(counted.GetAddressOf()))))
      sink = counted.Get();
  }
  // The name's copy first, the one step that can fail, so that a failure changes nothing.
  std::u16string name;
  if (const HRESULT hr = ComBoundary([&] { name = pName ? std::u16string(pName) : std::u16string(); }); FAILED(hr))
    return hr;
  {
    std::lock_guard lock(infoLock_);
    name_.swap(name);
  }
  sink_.store(sink, std::memory_order_release);
  graph_.store(pGraph, std::memory_order_release);
  return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
  if (pVendorInfo) *pVendorInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  // Loaded once, so the null test and the call use the same pointer even if JoinFilterGraph
  // changes it meanwhile.
  IMediaEventSink* sink = sink_.load(std::memory_order_acquire);
  if (sink == nullptr) return S_FALSE;  // not in a graph: nobody to tell
  return sink->Notify(code, param1, param2);
}
