/*
 * Implements the COM runtime on atomics, a per-thread depth and malloc. CoInitializeEx and
 * CoUninitialize move that depth, and its first and last steps move the process's number of
 * initialised threads; when this falls to zero, the count kept by LiveObject is reported if it is
 * not zero. CoCreateInstance requires a depth above zero and gets its factory from the registry in
 * effect.
 */
#include "com/combase.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "com/comptr.h"
#include "com/refcount.h"

namespace {
std::atomic<long> g_liveObjects{0};
std::atomic<long> g_liveBlocks{0};
std::atomic<long> g_initialisedThreads{0};
#ifdef NDEBUG
std::atomic<bool> g_leakReport{false};
#else
std::atomic<bool> g_leakReport{true};
#endif
thread_local int t_initCount = 0;
}  // namespace

LiveObject::LiveObject() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
// A copy is destroyed on its own, so it has to be counted on its own too.
LiveObject::LiveObject(const LiveObject&) { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
LiveObject::~LiveObject() { g_liveObjects.fetch_sub(1, std::memory_order_relaxed); }
long CoGetLiveObjectCount() { return g_liveObjects.load(std::memory_order_relaxed); }

// Compares what both return for IID_IUnknown, because one object's interfaces can have different
// addresses. Two nulls are the same object.
bool IsSameObject(IUnknown* a, IUnknown* b) {
  if (a == nullptr || b == nullptr) return a == b;
  ComPtr<IUnknown> ua, ub;
  if (FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ua.GetAddressOf())))) return false;
  if (FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ub.GetAddressOf())))) return false;
  return ua.Get() == ub.Get();
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, 0); }

HRESULT CoInitializeEx(void*, DWORD) {
  // The depth grows on S_FALSE too, so that call also needs its CoUninitialize.
  if (t_initCount++ > 0) return S_FALSE;
  g_initialisedThreads.fetch_add(1, std::memory_order_relaxed);
  return S_OK;
}

void CoUninitialize() {
  if (t_initCount == 0) return;
  if (--t_initCount > 0) return;
  // fetch_sub returns the value before the subtraction, so 1 marks the last initialised thread.
  if (g_initialisedThreads.fetch_sub(1, std::memory_order_acq_rel) == 1 && g_leakReport.load()) {
    const long live = CoGetLiveObjectCount();
    if (live != 0) std::fprintf(stderr, "COM: %ld object(s) still alive at the last CoUninitialize\n", live);
  }
}

bool CoIsInitializedOnThread() { return t_initCount > 0; }

void CoSetLeakReport(bool on) { g_leakReport.store(on); }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (t_initCount == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  ClassFactoryFn factory = CoGetClassRegistry().FindClass(clsid);
  if (factory == nullptr) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = factory(iid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

void* CoTaskMemAlloc(std::size_t size) {
  // malloc(0) may return null, which a caller would take for lack of memory.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p) g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* CoTaskMemRealloc(void* p, std::size_t size) {
  if (p == nullptr) return CoTaskMemAlloc(size);
  if (size == 0) {
    CoTaskMemFree(p);
    return nullptr;
  }
  // The number of blocks is unchanged either way: on failure realloc returns null and the old
  // block stays allocated, still the caller's to free.
  return std::realloc(p, size);
}

void CoTaskMemFree(void* p) {
  if (p == nullptr) return;
  g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

long CoTaskMemLiveBlocks() { return g_liveBlocks.load(std::memory_order_relaxed); }
