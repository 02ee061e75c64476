// ComObject<Derived, I1, I2...>: IUnknown for a class that implements the listed interfaces.
//
//   class CEnumThings final : public ComObject<CEnumThings, IEnumThings> { ... };
//   ComPtr<CEnumThings> e = MakeComObject<CEnumThings>(args...);
//
// QueryInterface answers each listed interface and every interface it extends; IUnknown always
// resolves to the first one, so identity comparisons work. A class that answers more IIDs
// dynamically defines `HRESULT QueryExtraInterface(REFIID, void**)`.
#pragma once

#include <new>
#include <utility>

#include "com/comptr.h"
#include "com/refcount.h"

template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest..., private LiveObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (iid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (InterfaceChainHas<First>(iid)) {
      *ppv = static_cast<First*>(this);
    } else {
      static_cast<void>(
          ((*ppv == nullptr && InterfaceChainHas<Rest>(iid) ? (*ppv = static_cast<Rest*>(this), true) : false) || ...));
    }
    if (*ppv == nullptr) {
      if constexpr (requires(Derived* d) { d->QueryExtraInterface(iid, ppv); }) {
        return static_cast<Derived*>(this)->QueryExtraInterface(iid, ppv);
      }
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Increment(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = refs_.Decrement();
    if (n == 0) {
      refs_.StabiliseForDestruction();
      delete static_cast<Derived*>(this);
    }
    return n;
  }

 protected:
  ComObject() = default;
  ~ComObject() override = default;

 private:
  RefCount refs_;
};

// Creates an object with one reference, owned by the returned holder; null when out of memory.
template <class T, class... A>
ComPtr<T> MakeComObject(A&&... args) {
  T* p = new (std::nothrow) T(std::forward<A>(args)...);
  return ComPtr<T>::Adopt(p);
}

// The factory pattern: create with one reference, QueryInterface, Release. A failed
// QueryInterface frees the object, and *ppv is null on every failure.
template <class T, class... A>
HRESULT CreateComInstance(REFIID iid, void** ppv, A&&... args) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  try {
    ComPtr<T> obj = MakeComObject<T>(std::forward<A>(args)...);
    if (!obj) return E_OUTOFMEMORY;
    return obj->QueryInterface(iid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
