// Rendering: leading an output pin's stream through filters until it ends in a renderer.
#include <new>
#include <string>

#include "com/com_boundary.h"
#include "com/combase.h"
#include "com/strconv.h"
#include "dshow/connect_errors.h"
#include "dshow/errors.h"
#include "dshow/filter_graph.h"
#include "dshow/pin_util.h"

namespace {
// How many filters from the registry a render may chain behind one pin.
constexpr int kMaxRegisteredDepth = 8;

bool Same(IBaseFilter* a, IBaseFilter* b) { return a == b || IsSameObject(a, b); }

// Out of memory ends a render (under ComBoundary, which backs it out): it is no refusal by a
// candidate, after which another candidate could make a different graph.
[[nodiscard]] HRESULT Checked(HRESULT hr) { return ThrowIfOutOfMemory(hr); }

// out -> middle -> in: S_OK when both connections were made, S_FALSE when middle does not fit.
HRESULT ConnectThrough(IPin* out, IBaseFilter* middle, IPin* in) {
  for (const auto& mid : PinsOf(middle, PINDIR_INPUT)) {
    if (FAILED(Checked(out->Connect(mid.Get(), nullptr)))) continue;
    for (const auto& next : PinsOf(middle, PINDIR_OUTPUT))
      if (SUCCEEDED(Checked(next->Connect(in, nullptr)))) return S_OK;
    DisconnectBoth(out);
  }
  return S_FALSE;
}
}  // namespace

// One render: the connections it made (to back a failed branch out) and the best reason why
// a candidate failed.
//
// Candidates for a pin: the graph's filters with a free input pin, most recently added first,
// then registered filters by merit. After each connection the downstream filter's free outputs
// are rendered in turn (but for those named "~...", see RenderedAutomatically); a filter without
// output pins is a renderer and ends the branch. A branch that cannot end in a renderer is
// disconnected again and the next candidate is tried.
//
// A registered filter that a branch took out again waits in the session's spares and is the
// one the next attempt of its class gets, not a new instance: a splitter that tried its way
// towards each filter of the graph in turn reads and probes the file once, not once a try.
class CFilterGraph::RenderSession {
 public:
  explicit RenderSession(CFilterGraph* graph) : graph_(graph) {}

  bool RenderPin(IPin* out, int depth, std::vector<IBaseFilter*>& chain) {
    const ComPtr<IBaseFilter> own = FilterOf(out);
    const std::size_t triedBefore = tried_;
    for (const auto& f : graph_->Filters()) {
      if (Same(f.Get(), own.Get()) || OnChain(f.Get(), chain)) continue;
      if (TryFilter(out, f.Get(), depth, chain)) return true;
      // A filter of the graph that refuses the stream as it is may take it through a
      // registered one (a decoder in front of the codec): that comes before any filter further
      // down the graph is reached directly, so the stream never goes round a filter that the
      // graph holds for it.
      if (TryThroughRegistered(out, f.Get(), depth, chain)) return true;
    }
    if (depth < kMaxRegisteredDepth) {
      for (const RegisteredFilter& rf : CoGetClassRegistry().RegisteredFilters()) {
        ComPtr<IBaseFilter> f = AddRegistered(rf);
        if (!f) continue;
        const std::size_t mark = journal_.size();
        if (TryFilter(out, f.Get(), depth, chain)) return true;
        BackOut(mark);
      }
    }
    if (tried_ == triedBefore) Record(VFW_E_CANNOT_RENDER, depth);
    return false;
  }

  // Renders every free output of the filter; true when it has none (a renderer) or when at
  // least one of them was rendered: a splitter's streams that lead nowhere (a second audio
  // stream, with the one destination taken by the first) stay unconnected, a partial render.
  bool RenderOutputs(IBaseFilter* filter, int depth, std::vector<IBaseFilter*>& chain) {
    bool free = false, rendered = false;
    for (const auto& out : PinsOf(filter, PINDIR_OUTPUT)) {
      if (PeerOf(out.Get()) || !RenderedAutomatically(out.Get())) continue;
      free = true;
      if (RenderPin(out.Get(), depth, chain)) rendered = true;
    }
    return !free || rendered;
  }

  // Disconnects what was connected, and removes what was added, since the mark.
  void BackOut(std::size_t mark) {
    // An entry goes once it is undone: a removal that fails for want of memory stays for the
    // back-out of the whole render to try again.
    while (journal_.size() > mark) {
      const Action& a = journal_.back();
      if (a.connected) DisconnectBoth(a.connected.Get());
      if (a.added && SUCCEEDED(Checked(graph_->RemoveFilter(a.added.Get())))) spares_.push_back({a.clsid, a.added});
      journal_.pop_back();
    }
  }

  HRESULT Best() const { return best_; }

 private:
  struct Action {
    ComPtr<IPin> connected;     // an output pin this render connected
    ComPtr<IBaseFilter> added;  // a filter this render added from the registry
    CLSID clsid{};              // its class
  };
  struct Spare {
    CLSID clsid;
    ComPtr<IBaseFilter> filter;  // out of the graph, every pin free
  };

  // A spare of the class, taken from the spares; null when there is none.
  ComPtr<IBaseFilter> TakeSpare(REFCLSID clsid) {
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
      if (it->clsid != clsid) continue;
      ComPtr<IBaseFilter> f = std::move(it->filter);
      spares_.erase(it);
      return f;
    }
    return nullptr;
  }

  static bool OnChain(IBaseFilter* f, const std::vector<IBaseFilter*>& chain) {
    for (IBaseFilter* c : chain)
      if (Same(c, f)) return true;
    return false;
  }

  // A new instance of a registered filter, added to the graph and to the journal; null when it
  // cannot be made or added.
  ComPtr<IBaseFilter> AddRegistered(const RegisteredFilter& rf) {
    ComPtr<IBaseFilter> f = TakeSpare(rf.clsid);
    if (!f && FAILED(Checked(CoCreateInstance(rf.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                              reinterpret_cast<void**>(f.GetAddressOf()))))) {
      return nullptr;
    }
    const std::u16string name = Utf8ToWide(GuidToString(rf.clsid));
    journal_.reserve(journal_.size() + 1);  // so that an added filter is always journalled
    if (FAILED(Checked(graph_->AddFilter(f.Get(), name.c_str())))) return nullptr;
    journal_.push_back({nullptr, f, rf.clsid});
    return f;
  }

  // out -> a registered filter -> target, then on from target (and from the registered
  // filter's other outputs). Only for a target with a free input.
  bool TryThroughRegistered(IPin* out, IBaseFilter* target, int depth, std::vector<IBaseFilter*>& chain) {
    if (depth + 1 >= kMaxRegisteredDepth || !HasFreeInput(target)) return false;
    for (const RegisteredFilter& rf : CoGetClassRegistry().RegisteredFilters()) {
      const std::size_t mark = journal_.size();
      ComPtr<IBaseFilter> middle = AddRegistered(rf);
      if (!middle) continue;
      if (ConnectThrough(out, middle.Get(), target, depth, chain)) return true;
      BackOut(mark);
    }
    return false;
  }

  bool ConnectThrough(IPin* out, IBaseFilter* middle, IBaseFilter* target, int depth, std::vector<IBaseFilter*>& chain) {
    for (const auto& in : PinsOf(middle, PINDIR_INPUT)) {
      if (PeerOf(in.Get())) continue;
      journal_.reserve(journal_.size() + 1);  // so that a made connection is always journalled
      if (FAILED(Checked(out->Connect(in.Get(), nullptr)))) continue;
      const std::size_t mark = journal_.size();
      journal_.push_back({ComPtr<IPin>(out), nullptr});
      chain.push_back(middle);
      bool ok = false;
      for (const auto& mid : PinsOf(middle, PINDIR_OUTPUT)) {
        if (PeerOf(mid.Get())) continue;
        if (TryFilter(mid.Get(), target, depth + 1, chain)) {
          ok = RenderOutputs(middle, depth + 1, chain);
          break;
        }
      }
      chain.pop_back();
      if (ok) return true;
      BackOut(mark);
    }
    return false;
  }

  static bool HasFreeInput(IBaseFilter* filter) {
    for (const auto& in : PinsOf(filter, PINDIR_INPUT))
      if (!PeerOf(in.Get())) return true;
    return false;
  }

  bool TryFilter(IPin* out, IBaseFilter* filter, int depth, std::vector<IBaseFilter*>& chain) {
    for (const auto& in : PinsOf(filter, PINDIR_INPUT)) {
      if (PeerOf(in.Get())) continue;
      ++tried_;
      journal_.reserve(journal_.size() + 1);  // so that a made connection is always journalled
      const HRESULT hr = Checked(out->Connect(in.Get(), nullptr));
      if (FAILED(hr)) {
        Record(hr, depth);
        continue;
      }
      const std::size_t mark = journal_.size();
      journal_.push_back({ComPtr<IPin>(out), nullptr});
      chain.push_back(filter);
      const bool ok = RenderOutputs(filter, depth + 1, chain);
      chain.pop_back();
      if (ok) return true;
      BackOut(mark);
    }
    return false;
  }

  // A specific reason beats a generic one; among equals, the candidate that got furthest
  // wins, and at the same depth the first one.
  void Record(HRESULT hr, int depth) {
    const bool specific = !IsGenericConnectError(hr);
    const bool replace =
        bestDepth_ < 0 || (specific && !bestSpecific_) || (specific == bestSpecific_ && depth > bestDepth_);
    if (!replace) return;
    best_ = hr;
    bestDepth_ = depth;
    bestSpecific_ = specific;
  }

  CFilterGraph* graph_;
  std::vector<Action> journal_;
  std::vector<Spare> spares_;  // released with the session
  std::size_t tried_ = 0;
  HRESULT best_ = VFW_E_CANNOT_RENDER;
  int bestDepth_ = -1;
  bool bestSpecific_ = false;
};

HRESULT CFilterGraph::RenderOutputPin(IPin* pin) {
  RenderSession session(this);
  const HRESULT hr = ComBoundary([&] {
    std::vector<IBaseFilter*> chain;
    const ComPtr<IBaseFilter> own = FilterOf(pin);
    if (own) chain.push_back(own.Get());
    return session.RenderPin(pin, 0, chain) ? S_OK : session.Best();
  });
  // A failure changes nothing, also when it was a thrown one: what the render did is undone.
  if (FAILED(hr)) (void)ComBoundary([&] { session.BackOut(0); });
  return hr;
}

HRESULT CFilterGraph::Render(IPin* ppinOut) {
  return ComBoundary([&] { return RenderUnguarded(ppinOut); });
}

HRESULT CFilterGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) {
  return ComBoundary([&] { return RenderFileUnguarded(lpcwstrFile); });
}

HRESULT CFilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
  return ComBoundary([&] { return ConnectUnguarded(ppinOut, ppinIn); });
}

HRESULT CFilterGraph::RenderUnguarded(IPin* ppinOut) {
  if (ppinOut == nullptr) return E_POINTER;
  PIN_DIRECTION dir;
  HRESULT hr = ppinOut->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  if (dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (PeerOf(ppinOut)) return VFW_E_ALREADY_CONNECTED;
  return RenderOutputPin(ppinOut);
}

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
  if (lpcwstrFileName == nullptr || ppFilter == nullptr) return E_POINTER;
  *ppFilter = nullptr;
  ComPtr<IBaseFilter> source;
  HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(source.GetAddressOf()));
  if (FAILED(hr)) return hr;
  ComPtr<IFileSourceFilter> file;
  hr = source.As(&file);
  if (FAILED(hr)) return hr;
  // The reason the file cannot be opened (missing, a folder, no permission) goes back as is.
  hr = file->Load(lpcwstrFileName, nullptr);
  if (FAILED(hr)) return hr;
  hr = AddFilter(source.Get(), lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
  if (FAILED(hr)) return hr;
  *ppFilter = source.Detach();
  return S_OK;
}

HRESULT CFilterGraph::RenderFileUnguarded(LPCWSTR lpcwstrFile) {
  if (lpcwstrFile == nullptr) return E_POINTER;
  if (state_.load() != State_Stopped) return VFW_E_NOT_STOPPED;
  ComPtr<IBaseFilter> source;
  HRESULT hr = AddSourceFilter(lpcwstrFile, lpcwstrFile, source.GetAddressOf());
  if (FAILED(hr)) return hr;

  int rendered = 0, failed = 0;
  HRESULT firstFailure = VFW_E_CANNOT_RENDER;
  for (const auto& out : PinsOf(source.Get(), PINDIR_OUTPUT)) {
    if (PeerOf(out.Get()) || !RenderedAutomatically(out.Get())) continue;
    hr = RenderOutputPin(out.Get());
    if (SUCCEEDED(hr)) {
      ++rendered;
    } else {
      if (failed++ == 0) firstFailure = hr;
    }
  }
  if (rendered == 0) {
    RemoveFilter(source.Get());
    return firstFailure;
  }
  return failed == 0 ? S_OK : VFW_S_PARTIAL_RENDER;
}

HRESULT CFilterGraph::ConnectUnguarded(IPin* ppinOut, IPin* ppinIn) {
  if (ppinOut == nullptr || ppinIn == nullptr) return E_POINTER;
  HRESULT hr = Checked(ppinOut->Connect(ppinIn, nullptr));
  if (SUCCEEDED(hr)) return hr;
  // Not directly: try one registered filter in between.
  for (const RegisteredFilter& rf : CoGetClassRegistry().RegisteredFilters()) {
    ComPtr<IBaseFilter> f;
    if (FAILED(Checked(CoCreateInstance(rf.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        reinterpret_cast<void**>(f.GetAddressOf()))))) {
      continue;
    }
    const std::u16string name = Utf8ToWide(GuidToString(rf.clsid));
    if (FAILED(Checked(AddFilter(f.Get(), name.c_str())))) continue;
    const HRESULT through = ComBoundary([&] { return ConnectThrough(ppinOut, f.Get(), ppinIn); });
    if (through == S_OK) return S_OK;
    (void)RemoveFilter(f.Get());  // also disconnects what it connected
    if (FAILED(through)) return through;
  }
  return hr;
}
