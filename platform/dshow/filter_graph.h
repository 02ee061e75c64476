// CFilterGraph: the filter graph (CLSID_FilterGraph). It holds its filters, renders a file
// through them, runs and stops them, and collects their events.
//
//   ComPtr<IGraphBuilder> graph;
//   CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(graph.GetAddressOf()));
//   graph->AddFilter(filter, u"Name");
//   graph->RenderFile(u"/path/in.wav", nullptr);
//   control->Run(); events->WaitForCompletion(1000, &code); control->Stop();
//
// Locks: controlLock_ serialises Run/Pause/Stop and is held while filters change state (and
// sources join their threads); streaming threads never take it, they only post to events_,
// which has a lock of its own. filtersLock_ guards the filter list and is never held while a
// filter or pin is called.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "com/com_boundary.h"
#include "com/comobject.h"
#include "dshow/graph_events.h"
#include "dshow/strmif.h"

class CFilterGraph final : public ComObject<CFilterGraph, IGraphBuilder, IMediaControl, IMediaEvent, IMediaEventSink> {
 public:
  CFilterGraph() = default;
  // The last release: stops a running graph, disconnects every pin (the peer references form
  // cycles), takes each filter out of the graph and releases it.
  ~CFilterGraph() override;

  // IFilterGraph
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* pFilter) override;
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Reconnect(IPin* ppin) override;
  HRESULT STDMETHODCALLTYPE Disconnect(IPin* ppin) override;
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override;

  // IGraphBuilder
  HRESULT STDMETHODCALLTYPE Connect(IPin* ppinOut, IPin* ppinIn) override;
  HRESULT STDMETHODCALLTYPE Render(IPin* ppinOut) override;
  HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  // *ppFilter is a new reference owned by the caller.
  HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                            IBaseFilter** ppFilter) override;
  HRESULT STDMETHODCALLTYPE SetLogFile(ULONG_PTR hFile) override;
  HRESULT STDMETHODCALLTYPE Abort() override;
  HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override;

  // IMediaControl
  HRESULT STDMETHODCALLTYPE Run() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* pfs) override;
  HRESULT STDMETHODCALLTYPE StopWhenReady() override;

  // IMediaEvent
  HRESULT STDMETHODCALLTYPE GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
  HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
  HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG lEvCode) override;
  HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG lEvCode) override;
  HRESULT STDMETHODCALLTYPE FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

  // IMediaEventSink. Any thread; also while the graph is being destroyed (filters still in it
  // are stopped first, but may post until their threads are joined).
  HRESULT STDMETHODCALLTYPE Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

 private:
  struct Entry {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };
  class RenderSession;  // graph_render.cpp

  // A copy of the filter list, most recently added first.
  std::vector<ComPtr<IBaseFilter>> Filters() const;
  // Downstream first: every filter comes before the filters that feed it.
  std::vector<ComPtr<IBaseFilter>> DownstreamFirst() const;
  // Stops every filter; called with controlLock_ held.
  void StopAll();
  [[nodiscard]] HRESULT RenderOutputPin(IPin* pin);
  // The bodies of the interface methods that run them through ComBoundary.
  [[nodiscard]] HRESULT AddFilterUnguarded(IBaseFilter* pFilter, LPCWSTR pName);
  [[nodiscard]] HRESULT ReconnectUnguarded(IPin* ppin);
  [[nodiscard]] HRESULT RunUnguarded();    // with controlLock_ held
  [[nodiscard]] HRESULT PauseUnguarded();  // with controlLock_ held
  [[nodiscard]] HRESULT RenderUnguarded(IPin* ppinOut);
  [[nodiscard]] HRESULT RenderFileUnguarded(LPCWSTR lpcwstrFile);
  [[nodiscard]] HRESULT ConnectUnguarded(IPin* ppinOut, IPin* ppinIn);
  // The name, or the name with the first free " 0001", " 0002", ... after the last suffix given
  // for it: set lookups, never a walk of the list. With filtersLock_ held.
  std::u16string UniqueName(std::u16string name);
  IFilterGraph* Self() { return static_cast<IGraphBuilder*>(this); }

  mutable std::mutex filtersLock_;
  std::vector<Entry> filters_;                          // in the order they were added
  std::unordered_set<std::u16string> names_;            // the names of filters_
  std::unordered_map<std::u16string, int> nextSuffix_;  // per name asked for: where to look on
  std::mutex controlLock_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  // The filters in the order of the last Run or Pause, downstream first, until the next stop
  // (controlLock_): what that stop uses when it cannot work the order out for want of memory.
  std::vector<ComPtr<IBaseFilter>> runOrder_;
  GraphEvents events_;
};
