// CBaseFilter: IBaseFilter for the layer's filters. A filter owns its pins; the pins share the
// filter's reference count, so holding a pin keeps its filter alive.
//
//   class CMyFilter final : public CBaseFilter {
//    public:
//     CMyFilter() : CBaseFilter(CLSID_My) {}
//     int GetPinCount() override { return 2; }
//     CBasePin* GetPin(int n) override { return n == 0 ? &in_ : &out_; }
//   };
//   hr = CreateComInstance<CMyFilter>(iid, ppv);   // the factory, as for every COM class
//
// A filter that implements more interfaces lists them, and IUnknown stays the base's:
//
//   class CMySource final : public WithInterfaces<CBaseFilter, IFileSourceFilter> {
//    public:
//     CMySource() : WithInterfaces(CLSID_MySource) {}
//   };
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "com/comobject.h"
#include "dshow/strmif.h"

class CBasePin;

class CBaseFilter : public ComObject<CBaseFilter, IBaseFilter> {
 public:
  explicit CBaseFilter(const CLSID& clsid);
  ~CBaseFilter() override;
  CBaseFilter(const CBaseFilter&) = delete;
  CBaseFilter& operator=(const CBaseFilter&) = delete;

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override;

  // IMediaFilter. Stop goes to Stopped from any state: each pin's Inactive, then OnInactive.
  // Pause from Stopped: each pin's Active, then OnActive. Run: Pause if stopped, then OnRun.
  // A failing hook leaves the filter stopped and returns its result.
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) override;

  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) override;

  // The pins, in a fixed order; owned by the filter.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;

  FILTER_STATE State() const { return state_.load(std::memory_order_acquire); }
  // The graph this filter is in (weak), or null.
  IFilterGraph* Graph() const { return graph_.load(std::memory_order_acquire); }
  // Posts an event to the graph's IMediaEventSink; no lock of the filter may be held. Any thread.
  // S_FALSE outside a graph. Not [[nodiscard]]: the event is how a filter reports, and a filter
  // whose report is not taken has nobody else to tell.
  HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

 protected:
  // Hooks for the state changes. They run on the thread that changes the state, under the
  // filter's transition lock only (which no streaming thread takes), never under a pin's lock,
  // so a hook may join the filter's streaming thread.
  [[nodiscard]] virtual HRESULT OnActive() { return S_OK; }    // Stopped -> Paused
  [[nodiscard]] virtual HRESULT OnRun() { return S_OK; }       // Paused -> Running
  [[nodiscard]] virtual HRESULT OnInactive() { return S_OK; }  // any -> Stopped

 private:
  CLSID clsid_;
  std::mutex stateLock_;  // serialises Stop/Pause/Run
  std::atomic<FILTER_STATE> state_{State_Stopped};
  std::atomic<IFilterGraph*> graph_{nullptr};
  // The graph's event sink, weak like graph_: the graph stops every filter (joining its
  // threads) before it goes away, so no event is posted to a graph being destroyed.
  std::atomic<IMediaEventSink*> sink_{nullptr};
  mutable std::mutex infoLock_;  // guards name_
  std::u16string name_;
};
