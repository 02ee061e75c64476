// Counted fakes of the media framework's objects for the catalogue and job tests.
//
// Every fake belongs to a FakeWorld, which keeps it alive until the world goes, so that an extra
// Release is recorded (overReleased) instead of freeing memory twice. A fake starts with no
// reference: each one it hands out is an AddRef, so after the code under test is done, every
// count back at 0 means each reference obtained was released exactly once.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/combase.h"
#include "com/objidl.h"
#include "com/oleauto.h"
#include "dshow/strmif.h"

class FakeWorld;

// The bookkeeping the fakes share. A fake derives from it beside its COM interface, and
// FAKE_UNKNOWN sends AddRef and Release here. Reaching 0 deletes nothing, so the counts can still
// be read after the last Release.
class FakeBase {
 public:
  FakeBase(FakeWorld* world, std::string name) : world_(world), name_(std::move(name)) {}
  virtual ~FakeBase() = default;

  const std::string& name() const { return name_; }
  int refs() const { return refs_; }
  // Running totals that never go down, unlike refs(): a fake handed out twice and released twice
  // reports 2 here, 2 releases and 0 refs.
  int addRefs() const { return addRefs_; }
  int releases() const { return releases_; }
  bool overReleased() const { return overReleased_; }

 protected:
  ULONG CountAddRef() {
    ++addRefs_;
    return static_cast<ULONG>(++refs_);
  }
  // Defined in the .cpp because it writes to FakeWorld, which is only declared at this point.
  ULONG CountRelease();
  FakeWorld* world() const { return world_; }

 private:
  // Not owned. The world owns the fake, so this pointer stays good for as long as the fake exists.
  FakeWorld* world_;
  std::string name_;
  int refs_ = 0;
  int addRefs_ = 0;
  int releases_ = 0;
  // Never cleared: a later AddRef raises the count again but does not undo the finding.
  bool overReleased_ = false;
};

// IUnknown for a fake: the counts above, and QueryInterface through Answer(iid).
#define FAKE_UNKNOWN()                                                        \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override { \
    if (ppv == nullptr) return E_POINTER;                                     \
    *ppv = Answer(iid);                                                       \
    if (*ppv == nullptr) return E_NOINTERFACE;                                \
    static_cast<IUnknown*>(*ppv)->AddRef(); /* the answering object's */      \
    return S_OK;                                                              \
  }                                                                           \
  ULONG STDMETHODCALLTYPE AddRef() override { return CountAddRef(); }         \
  ULONG STDMETHODCALLTYPE Release() override { return CountRelease(); }

// Hands out a counted reference to p through an out parameter.
template <class I, class T>
void HandOut(T* p, I** out) {
  *out = p;
  // A null p clears the out pointer and counts nothing.
  if (p != nullptr) p->AddRef();
}

// Owns the fakes and the two logs that a test reads afterwards. It must outlive the code under
// test and whatever still holds an interface pointer, because its end deletes the fakes whatever
// their counts are.
class FakeWorld {
 public:
  FakeWorld();
  ~FakeWorld();
  // The fakes point back at their world, so a copy or a move would leave them reporting to the old
  // one.
  FakeWorld(const FakeWorld&) = delete;
  FakeWorld& operator=(const FakeWorld&) = delete;

  // Passes the world as the first constructor argument, so a fake's constructor has to take it
  // first. The returned pointer neither owns the fake nor holds a reference: the count is 0 until
  // the fake is handed out.
  template <class T, class... A>
  T* Make(A&&... args) {
    auto p = std::make_unique<T>(this, std::forward<A>(args)...);
    // Taken before the move below, which empties p.
    T* raw = p.get();
    objects_.push_back(std::move(p));
    return raw;
  }

  // Names of the fakes in the order they were released.
  std::vector<std::string>& releaseLog() { return releaseLog_; }
  // Anything that happened, in order ("AddFilter WavDest", "RenderFile", "SetFormat"...).
  std::vector<std::string>& events() { return events_; }

  // Each fake's count is back at 0 and none was released once too often. Lists offenders.
  std::string Unbalanced() const;

 private:
  // Holding pointers keeps the fakes' addresses fixed while the vector grows, which matters
  // because tests and other fakes keep those addresses.
  std::vector<std::unique_ptr<FakeBase>> objects_;
  std::vector<std::string> releaseLog_;
  std::vector<std::string> events_;
  // Lets CountRelease append to releaseLog_ directly.
  friend class FakeBase;
};

// --- Catalogue side ------------------------------------------------------------------------

class FakeUnknown final : public IUnknown, public FakeBase {
 public:
  using FakeBase::FakeBase;
  FAKE_UNKNOWN()
 private:
  // QueryInterface casts the void* returned by Answer straight to IUnknown*, so it has to be
  // converted to a COM interface first; the address of the FakeBase part would send AddRef through
  // the wrong function table. Answer itself does not count the reference.
  void* Answer(REFIID iid) { return iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr; }
};

// One capability index of a stream configuration.
struct FakeCaps {
  // What GetStreamCaps returns for this index. A failure ends the call before the other fields are
  // used.
  HRESULT hr = S_OK;
  bool hasMediaType = true;
  // 16-bit stereo PCM: 2 channels of 2 bytes make a 4-byte frame, and 44100 frames make 176400
  // bytes a second.
  WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  ULONG cbFormat = sizeof(WAVEFORMATEX);  // the block handed out is exactly this long
  bool withUnk = false;                   // pUnk set to a counted fake
};

// The formats a pin can offer. The count and the entries are read from caps at the time of the
// call, so a change to caps between the two calls is visible to the caller. A failing entry does
// not affect its neighbours.
class FakeStreamConfig final : public IAMStreamConfig, public FakeBase {
 public:
  FakeStreamConfig(FakeWorld* w, std::string name) : FakeBase(w, std::move(name)) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* piCount, int* piSize) override;
  HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

  std::vector<FakeCaps> caps;
  bool failCount = false;  // GetNumberOfCapabilities fails (and leaves the count alone)
  // Returned by SetFormat after the call has been recorded, so a refused format still appears in
  // setFormatCalls.
  HRESULT setFormatResult = S_OK;
  std::vector<AM_MEDIA_TYPE*> setFormatCalls;

 private:
  void* Answer(REFIID iid);
};

// A pin that is never connected. Its direction and its interfaces get real answers, while the
// connection and streaming calls return E_NOTIMPL, so code that comes to depend on them gets a
// failure instead of a made-up result.
class FakePin final : public IPin, public FakeBase {
 public:
  FakePin(FakeWorld* w, std::string name, PIN_DIRECTION dir, FakeStreamConfig* config)
      : FakeBase(w, std::move(name)), dir_(dir), config_(config) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override {
    *pPinDir = dir_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

  // Requests for IAMStreamConfig, met or not. Zero shows that the pin was passed over without
  // being asked.
  int configQueries = 0;

 private:
  void* Answer(REFIID iid);
  PIN_DIRECTION dir_;
  FakeStreamConfig* config_;  // null: the pin has no stream configuration
};

// A one-way walk over a fixed list of pins. Reset and Clone are not implemented, so a second walk
// needs a new enumerator from FakeFilter::EnumPins.
class FakeEnumPins final : public IEnumPins, public FakeBase {
 public:
  FakeEnumPins(FakeWorld* w, std::string name, std::vector<FakePin*> pins)
      : FakeBase(w, std::move(name)), pins_(std::move(pins)) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins**) override { return E_NOTIMPL; }

 private:
  void* Answer(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IEnumPins ? static_cast<IEnumPins*>(this) : nullptr;
  }
  std::vector<FakePin*> pins_;
  // Index of the next pin to hand out. It stops at the size of the list, so further calls to Next
  // keep returning S_FALSE.
  std::size_t next_ = 0;
};

// Declared ahead because FakeFilter points to one, while the class itself stands with the job
// fakes.
class FakeFileSink;

// Its fields decide its part: pins gives it something to enumerate, and sink makes it answer as a
// file writer. State changes, the sync source and joining a graph succeed with no effect and leave
// no trace in the event list.
class FakeFilter final : public IBaseFilter, public FakeBase {
 public:
  FakeFilter(FakeWorld* w, std::string name) : FakeBase(w, std::move(name)) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Pause() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  std::vector<FakePin*> pins;
  // A failure is returned before an enumerator is made, with the out pointer null.
  HRESULT enumPinsResult = S_OK;
  FakeFileSink* sink = nullptr;  // answered for IFileSinkFilter when set

 private:
  void* Answer(REFIID iid);
};

// Holds a single property, FriendlyName, and refuses other names. Reading it can give a string, a
// number where a string is expected, or a failure, so a caller has to check both the result and
// the variant's type.
class FakePropertyBag final : public IPropertyBag, public FakeBase {
 public:
  FakePropertyBag(FakeWorld* w, std::string name) : FakeBase(w, std::move(name)) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

  std::optional<std::u16string> friendlyName;  // absent: Read fails
  bool nameIsNumber = false;                   // Read succeeds with a VT_I4

 private:
  void* Answer(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IPropertyBag ? static_cast<IPropertyBag*>(this) : nullptr;
  }
};

// One entry of a device category. BindToStorage leads to the bag with the name and BindToObject to
// a filter, and the two work independently, so binds can show whether a filter was created when
// only the name was needed.
class FakeMoniker final : public IMoniker, public FakeBase {
 public:
  FakeMoniker(FakeWorld* w, std::string name) : FakeBase(w, std::move(name)) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppv) override;

  FakePropertyBag* bag = nullptr;           // null: BindToStorage fails
  // The filter has to belong to a world that outlives its use, since handing it out adds a
  // reference but no owner. A factory that returns null makes the bind fail with E_OUTOFMEMORY.
  std::function<FakeFilter*()> makeFilter;  // a new instance per bind; empty: BindToObject fails
  int binds = 0;

 private:
  void* Answer(REFIID iid) { return iid == IID_IUnknown || iid == IID_IMoniker ? static_cast<IMoniker*>(this) : nullptr; }
};

// Walks monikers as the list stands at the time of each call. The test makes this object itself
// and FakeDevEnum hands it out, whereas a FakeEnumPins is made anew for each enumeration.
class FakeEnumMoniker final : public IEnumMoniker, public FakeBase {
 public:
  FakeEnumMoniker(FakeWorld* w, std::string name) : FakeBase(w, std::move(name)) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker**) override { return E_NOTIMPL; }

  std::vector<FakeMoniker*> monikers;
  // A failure code here makes the enumeration break off after the listed monikers instead of
  // ending normally.
  HRESULT endResult = S_FALSE;  // what Next says after the last moniker

 private:
  void* Answer(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IEnumMoniker ? static_cast<IEnumMoniker*>(this) : nullptr;
  }
  // Not rewound when the enumerator is handed out again: after two monikers have been read, the
  // next walk begins at the third.
  std::size_t next_ = 0;
};

// Where a catalogue walk begins. It hands out the same category whatever class is asked for, so
// asked is the way to check that the right one was requested.
class FakeDevEnum final : public ICreateDevEnum, public FakeBase {
 public:
  FakeDevEnum(FakeWorld* w, std::string name) : FakeBase(w, std::move(name)) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID clsid, IEnumMoniker** ppEnum, DWORD flags) override;

  FakeEnumMoniker* category = nullptr;  // null: S_FALSE and no enumerator
  // Takes precedence over category. Only failure codes count; S_FALSE here would be ignored.
  HRESULT failWith = S_OK;              // a failure to return instead
  std::vector<GUID> asked;

 private:
  void* Answer(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_ICreateDevEnum ? static_cast<ICreateDevEnum*>(this) : nullptr;
  }
};

// --- Job side --------------------------------------------------------------------------------

class FakeFileSink final : public IFileSinkFilter, public FakeBase {
 public:
  FakeFileSink(FakeWorld* w, std::string name) : FakeBase(w, std::move(name)) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }

  // The test's own copy of the last path given, readable after the caller's string has gone.
  std::u16string fileName;

 private:
  void* Answer(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IFileSinkFilter ? static_cast<IFileSinkFilter*>(this) : nullptr;
  }
};

// One pass of IMediaEvent::WaitForCompletion: what it returns, and how big the destination is
// made (sparse) before it returns (-1: left alone).
struct FakeWaitPass {
  // The defaults describe a wait that timed out: E_ABORT, no event and the destination untouched.
  HRESULT hr = E_ABORT;
  LONG evCode = 0;
  long long destSize = -1;
};

struct FakeGraphScript;

// Keeps no state of its own: Run returns the script's runResult and Stop adds to its stops.
// Neither checks whether the other was called before, so the order has to be checked in the
// world's events.
class FakeMediaControl final : public IMediaControl, public FakeBase {
 public:
  FakeMediaControl(FakeWorld* w, std::string name, FakeGraphScript* s) : FakeBase(w, std::move(name)), script_(s) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE Run() override;
  HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StopWhenReady() override { return E_NOTIMPL; }

 private:
  void* Answer(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IMediaControl ? static_cast<IMediaControl*>(this) : nullptr;
  }
  // Not owned, and read at each call, so the script must outlive the fake.
  FakeGraphScript* script_;
};

// Plays one scripted pass per WaitForCompletion and takes one queued event per GetEvent. The two
// are independent: a completion reported by a wait is not removed from the queue. GetEvent does
// not wait, and an empty queue gives E_ABORT at once.
class FakeMediaEvent final : public IMediaEvent, public FakeBase {
 public:
  FakeMediaEvent(FakeWorld* w, std::string name, FakeGraphScript* s) : FakeBase(w, std::move(name)), script_(s) {}
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG msTimeout) override;
  HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
  HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG) override { return E_NOTIMPL; }
  // GetEvent passes on plain numbers from the script, so there is nothing to free.
  HRESULT STDMETHODCALLTYPE FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

 private:
  void* Answer(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IMediaEvent ? static_cast<IMediaEvent*>(this) : nullptr;
  }
  FakeGraphScript* script_;
};

// What the fake graph does, set by the test before the job.
struct FakeGraphScript {
  HRESULT renderResult = S_OK;
  HRESULT runResult = S_OK;
  // When false, asking the graph for this interface gives E_NOINTERFACE, although the control
  // object still exists.
  bool hasMediaControl = true;
  bool hasMediaEvent = true;
  // Must be set if a pass has a destSize of 0 or more, because the wait then creates or resizes
  // this file.
  std::string destPath;  // the file the passes resize
  // Used up from the front. With {E_ABORT, 0, 1000} and {S_OK, EC_COMPLETE}, the first wait times
  // out with a 1000-byte file, and the second completes and leaves the size alone.
  std::deque<FakeWaitPass> passes;
  // Events left on the queue for GetEvent: {code, param1}.
  std::deque<std::pair<LONG, LONG_PTR>> queuedEvents;
  // Raised by the fakes and never reset, so a script used for a second job goes on counting from
  // the first.
  int stops = 0;
  int waits = 0;
};

// The graph records its calls and takes no references of its own, so every count the test
// sees is the job's.
class FakeGraph final : public IGraphBuilder, public FakeBase {
 public:
  FakeGraph(FakeWorld* w, std::string name, FakeGraphScript* s);
  FAKE_UNKNOWN()
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Connect(IPin*, IPin*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Render(IPin*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetLogFile(ULONG_PTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Abort() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override { return E_NOTIMPL; }

  // In call order, with the names copied. The filter pointers are uncounted and serve for
  // comparison.
  std::vector<std::pair<IBaseFilter*, std::u16string>> added;
  std::u16string renderedFile;

 private:
  void* Answer(REFIID iid);
  FakeGraphScript* script_;
  // Made in the constructor and owned by the world. References to them do not show in the graph's
  // own refs().
  FakeMediaControl* control_;
  FakeMediaEvent* event_;
};
