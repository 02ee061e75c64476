/*
 * Keeps a list of named filters and drives them as one unit between stopped, paused and running.
 * Adding and removing work on the list, and the state changes take a fresh downstream-first order
 * worked out from the pin connections of the moment. A start from Stopped first tells events_ how
 * many renderers must finish, then pauses the filters and, for Run, runs them; a failure on the
 * way stops the whole graph. Work that may throw goes through ComBoundary, so that callers get an
 * HRESULT.
 */
#include "dshow/filter_graph.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "dshow/enum_snapshot.h"
#include "dshow/errors.h"
#include "dshow/pin_util.h"

namespace {
// Two different interface pointers can belong to one COM object, so unequal pointers still need
// the identity check.
bool Same(IBaseFilter* a, IBaseFilter* b) { return a == b || IsSameObject(a, b); }

// The filters whose end of stream completes the graph: a connected input and no connected output.
int CountRenderers(const std::vector<ComPtr<IBaseFilter>>& filters) {
  int renderers = 0;
  // A splitter feeding two connected renderers gives 2; a filter with no connections adds nothing.
  // With 0, BeginRun posts EC_COMPLETE at once.
  for (const auto& f : filters)
    if (HasConnectedPin(f.Get(), PINDIR_INPUT) && !HasConnectedPin(f.Get(), PINDIR_OUTPUT)) ++renderers;
  return renderers;
}

// Calls step on each filter in turn, up to the first failure; that failure, or S_OK.
template <class Step>
HRESULT EachFilter(const std::vector<ComPtr<IBaseFilter>>& filters, Step step) {
  // FAILED lets S_FALSE pass, which a filter's Pause may return while its change of state is still
  // under way.
  for (const auto& f : filters)
    if (const HRESULT hr = step(f.Get()); FAILED(hr)) return hr;
  return S_OK;
}
}  // namespace

CFilterGraph::~CFilterGraph() {
  // Nobody else can call in any more: the list is ours without the locks.
  if (state_.load() != State_Stopped) StopAll();
  std::vector<Entry> filters = std::move(filters_);
  // A destructor cannot report: out of memory here leaves the pins' cycles (a leak, not a crash).
  (void)ComBoundary([&] {
    for (const Entry& e : filters) {
      for (const auto& pin : PinsOf(e.filter.Get(), PINDIR_INPUT)) DisconnectBoth(pin.Get());
      for (const auto& pin : PinsOf(e.filter.Get(), PINDIR_OUTPUT)) DisconnectBoth(pin.Get());
    }
  });
  // Outside the ComBoundary above, so each filter is told it has left even if listing pins failed.
  // The local list still holds the references during these calls.
  for (const Entry& e : filters) e.filter->JoinFilterGraph(nullptr, nullptr);
}

std::vector<ComPtr<IBaseFilter>> CFilterGraph::Filters() const {
  std::lock_guard lock(filtersLock_);
  std::vector<ComPtr<IBaseFilter>> out;
  out.reserve(filters_.size());
  for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) out.push_back(it->filter);
  return out;
}

std::u16string CFilterGraph::UniqueName(std::u16string name) {
  if (names_.count(name) == 0) return name;
  // A name asked for the first time gets 0 here, which max lifts to 1. If "Filter" is taken, the
  // next is "Filter 0001" and 2 is stored; the one after starts at 2. Removing a filter does not
  // lower the number.
  int& next = nextSuffix_[name];
  for (int i = std::max(next, 1);; ++i) {
    // Room for the space, ten digits and the terminator; four digits are a minimum width, so 10000
    // is written in full.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, " %04d", i);
    std::u16string candidate = name;
    for (const char* p = suffix; *p; ++p) candidate.push_back(static_cast<char16_t>(*p));
    if (names_.count(candidate) == 0) {
      next = i + 1;
      return candidate;
    }
  }
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  return ComBoundary([&] { return AddFilterUnguarded(pFilter, pName); });
}

HRESULT CFilterGraph::AddFilterUnguarded(IBaseFilter* pFilter, LPCWSTR pName) {
  if (pFilter == nullptr) return E_POINTER;
  std::u16string name;
  {
    std::lock_guard lock(filtersLock_);
    for (const Entry& e : filters_)
      if (Same(e.filter.Get(), pFilter)) return E_INVALIDARG;  // already in this graph
    name = UniqueName(pName ? std::u16string(pName) : std::u16string(u"Filter"));
  }
  // Called between the two locked sections, since the filter's own code runs here. A refusal
  // leaves the list untouched.
  const HRESULT hr = pFilter->JoinFilterGraph(Self(), name.c_str());
  if (FAILED(hr)) return hr;
  try {
    std::lock_guard lock(filtersLock_);
    const auto named = names_.insert(name);
    try {
      filters_.push_back({ComPtr<IBaseFilter>(pFilter), std::move(name)});
    } catch (...) {
      // Erases only a name this call inserted; one that was there before belongs to another entry.
      if (named.second) names_.erase(named.first);
      throw;
    }
  } catch (...) {
    // The filter has already joined, so it must be told that it is not in the graph after all.
    pFilter->JoinFilterGraph(nullptr, nullptr);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (pFilter == nullptr) return E_POINTER;
  if (state_.load() != State_Stopped) return VFW_E_NOT_STOPPED;
  return ComBoundary([&]() -> HRESULT {
    ComPtr<IBaseFilter> removed;
    {
      std::lock_guard lock(filtersLock_);
      auto it =
          std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return Same(e.filter.Get(), pFilter); });
      if (it == filters_.end()) return VFW_E_NOT_FOUND;
      // This reference keeps the filter alive after its entry is erased below.
      removed = it->filter;
    }
    // The pins first (the one step that can fail), so that a failure changes nothing.
    const auto inputs = PinsOf(removed.Get(), PINDIR_INPUT);
    const auto outputs = PinsOf(removed.Get(), PINDIR_OUTPUT);
    {
      std::lock_guard lock(filtersLock_);
      // Looked up afresh: the lock was released while the pins were listed, so the old iterator
      // may be stale or the entry gone.
      auto it = std::find_if(filters_.begin(), filters_.end(),
                             [&](const Entry& e) { return Same(e.filter.Get(), removed.Get()); });
      if (it != filters_.end()) {
        // The name goes first, because it is read from the entry that the next line destroys.
        names_.erase(it->name);
        filters_.erase(it);
      }
    }
    for (const auto& pin : inputs) DisconnectBoth(pin.Get());
    for (const auto& pin : outputs) DisconnectBoth(pin.Get());
    removed->JoinFilterGraph(nullptr, nullptr);
    return S_OK;
  });
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  // The enumerator gets a copy of the list, so later adds and removes do not disturb it.
  return ComBoundary([&] { return CEnumInterfaces<IEnumFilters, IBaseFilter>::Create(Filters(), ppEnum); });
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (pName == nullptr || ppFilter == nullptr) return E_POINTER;
  *ppFilter = nullptr;
  std::lock_guard lock(filtersLock_);
  for (const Entry& e : filters_)
    if (e.name == pName) return e.filter.CopyTo(ppFilter);
  return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  if (ppinOut == nullptr || ppinIn == nullptr) return E_POINTER;
  return ppinOut->Connect(ppinIn, pmt);
}

HRESULT CFilterGraph::Reconnect(IPin* ppin) {
  return ComBoundary([&] { return ReconnectUnguarded(ppin); });
}

HRESULT CFilterGraph::ReconnectUnguarded(IPin* ppin) {
  if (ppin == nullptr) return E_POINTER;
  ComPtr<IPin> peer = PeerOf(ppin);
  if (!peer) return VFW_E_NOT_CONNECTED;
  PIN_DIRECTION dir;
  HRESULT hr = ppin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  // The caller may pass either end, but Connect has to be called on the output pin.
  ComPtr<IPin> out = dir == PINDIR_OUTPUT ? ComPtr<IPin>(ppin) : peer;
  ComPtr<IPin> in = dir == PINDIR_OUTPUT ? peer : ComPtr<IPin>(ppin);
  CMediaType mt;
  // Read while still connected, as the pins give up the type when they disconnect.
  hr = out->ConnectionMediaType(&mt);
  if (FAILED(hr)) return hr;
  out->Disconnect();
  in->Disconnect();
  hr = out->Connect(in.Get(), &mt);
  // If the old type is no longer accepted, the pins may agree on another; the result is then that
  // of this second attempt.
  if (FAILED(hr)) hr = out->Connect(in.Get(), nullptr);
  return hr;
}

HRESULT CFilterGraph::Disconnect(IPin* ppin) {
  if (ppin == nullptr) return E_POINTER;
  // Acts on this pin alone; the peer needs a call of its own, as Reconnect makes.
  return ppin->Disconnect();
}

HRESULT CFilterGraph::SetDefaultSyncSource() { return S_OK; }
HRESULT CFilterGraph::SetLogFile(ULONG_PTR) { return S_OK; }
HRESULT CFilterGraph::Abort() { return S_OK; }
HRESULT CFilterGraph::ShouldOperationContinue() { return S_OK; }

std::vector<ComPtr<IBaseFilter>> CFilterGraph::DownstreamFirst() const {
  const std::vector<ComPtr<IBaseFilter>> all = Filters();
  std::vector<ComPtr<IBaseFilter>> order;
  std::vector<bool> visited(all.size(), false);
  auto indexOf = [&](IBaseFilter* f) -> std::size_t {
    // Returns all.size() for a filter that is not in this graph, and visit then does not follow
    // that connection.
    for (std::size_t i = 0; i < all.size(); ++i)
      if (Same(all[i].Get(), f)) return i;
    return all.size();
  };
  // Post-order over the output connections: a filter is placed after everything below it.
  std::function<void(std::size_t)> visit = [&](std::size_t i) {
    if (visited[i]) return;
    // Marked before going down, so a loop of connections ends and a filter reached by two paths is
    // placed once.
    visited[i] = true;
    for (const auto& out : PinsOf(all[i].Get(), PINDIR_OUTPUT)) {
      ComPtr<IPin> peer = PeerOf(out.Get());
      if (!peer) continue;
      ComPtr<IBaseFilter> down = FilterOf(peer.Get());
      const std::size_t j = indexOf(down.Get());
      if (j < all.size()) visit(j);
    }
    order.push_back(all[i]);
  };
  // Starting from every filter also takes in unconnected ones. For source A, decoder B and
  // renderer C, the order is C, B, A whichever was added first.
  for (std::size_t i = 0; i < all.size(); ++i) visit(i);
  return order;
}

void CFilterGraph::StopAll() {
  // Before any filter stops, so that completions and aborts caused by the stopping are not queued.
  events_.BeginStop();
  // Downstream first: a renderer starts refusing samples, which ends a Receive in flight, so
  // that the source upstream can then join its thread. A stop cannot fail for want of memory:
  // then the order of the last run, kept for this, stops the filters.
  std::vector<ComPtr<IBaseFilter>> order;
  if (FAILED(ComBoundary([&] { order = DownstreamFirst(); }))) order.swap(runOrder_);
  runOrder_.clear();  // a stopped graph holds its filters through filters_ only
  // Results are ignored: one filter's failure must not keep the rest from being stopped.
  for (const auto& f : order) f->Stop();
  // Stored before EndStop wakes the waiters, so they find the graph stopped.
  state_.store(State_Stopped);
  events_.EndStop();
}

HRESULT CFilterGraph::Run() {
  std::lock_guard control(controlLock_);
  return ComBoundary([&] { return RunUnguarded(); });
}

HRESULT CFilterGraph::RunUnguarded() {
  if (state_.load() == State_Running) return S_OK;
  const std::vector<ComPtr<IBaseFilter>> order = DownstreamFirst();
  // Kept before any filter starts, so that StopAll has an order to fall back on if this start
  // fails.
  runOrder_ = order;
  if (state_.load() == State_Stopped) {
    // Must come before the first Pause: events_ drops an EC_COMPLETE that arrives outside a run.
    // Resuming from Paused skips this and keeps the completions counted so far.
    events_.BeginRun(CountRenderers(order));
    if (const HRESULT hr = EachFilter(order, [](IBaseFilter* f) { return f->Pause(); }); FAILED(hr)) {
      StopAll();
      return hr;
    }
    state_.store(State_Paused);
  }
  if (const HRESULT hr = EachFilter(order, [](IBaseFilter* f) { return f->Run(0); }); FAILED(hr)) {
    StopAll();
    return hr;
  }
  state_.store(State_Running);
  return S_OK;
}

HRESULT CFilterGraph::Pause() {
  std::lock_guard control(controlLock_);
  return ComBoundary([&] { return PauseUnguarded(); });
}

HRESULT CFilterGraph::PauseUnguarded() {
  const FILTER_STATE state = state_.load();
  if (state == State_Paused) return S_OK;
  const std::vector<ComPtr<IBaseFilter>> order = DownstreamFirst();
  runOrder_ = order;
  // Pausing a running graph continues the same run, so only a start from Stopped resets the count.
  if (state == State_Stopped) events_.BeginRun(CountRenderers(order));
  if (const HRESULT hr = EachFilter(order, [](IBaseFilter* f) { return f->Pause(); }); FAILED(hr)) {
    StopAll();
    return hr;
  }
  state_.store(State_Paused);
  return S_OK;
}

HRESULT CFilterGraph::Stop() {
  std::lock_guard control(controlLock_);
  StopAll();  // also from Stopped: harmless, and it catches filters run on their own
  return S_OK;
}

// Does not wait for the filters to become ready first.
HRESULT CFilterGraph::StopWhenReady() { return Stop(); }

// Ignores the time-out and takes no lock, so it answers at once even during a long stop, with the
// old state until every filter has been stopped.
HRESULT CFilterGraph::GetState(LONG, OAFilterState* pfs) {
  if (pfs == nullptr) return E_POINTER;
  *pfs = state_.load();
  return S_OK;
}

HRESULT CFilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
  return events_.GetEvent(lEventCode, lParam1, lParam2, msTimeout);
}

HRESULT CFilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
  return events_.WaitForCompletion(msTimeout, pEvCode);
}

HRESULT CFilterGraph::CancelDefaultHandling(LONG) { return E_NOTIMPL; }
HRESULT CFilterGraph::RestoreDefaultHandling(LONG) { return S_OK; }
HRESULT CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

// With two renderers, the first EC_COMPLETE returns S_OK and queues nothing; the second queues the
// single event the application sees.
HRESULT CFilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  // On a streaming thread: the queue grows, and a thrown bad_alloc would end the process.
  return ComBoundary([&] { return events_.Notify(EventCode, EventParam1, EventParam2); });
}
