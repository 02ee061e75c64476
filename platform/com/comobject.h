// IUnknown for the whole layer: a class lists the interfaces it implements and inherits
// QueryInterface, AddRef and Release from one of three bases.
//
//   class CEnumThings final : public ComObject<CEnumThings, IEnumThings> { ... };   // own count
//   class CPin : public ComPart<IPin> { ... };                // a filter's pin: the filter's count
//   class CSource final : public WithInterfaces<CBaseFilter, IFileSourceFilter> { ... };
//   ComPtr<CEnumThings> e = MakeComObject<CEnumThings>(args...);
//
// QueryInterface answers each listed interface and every interface it extends; IUnknown always
// resolves to the first one, so identity comparisons work.
#pragma once

#include <concepts>
#include <new>
#include <utility>

#include "com/com_boundary.h"
#include "com/comptr.h"
#include "com/refcount.h"

// The first of the listed interfaces of self whose chain has iid, or null.
template <class... Interfaces, class Self>
void* FindListedInterface(Self* self, REFIID iid) {
  void* found = nullptr;
  static_cast<void>(((InterfaceChainHas<Interfaces>(iid) && (found = static_cast<Interfaces*>(self), true)) || ...));
  return found;
}

// QueryInterface over a list of interfaces that self implements: IUnknown is the first one's, any
// other IID the first listed interface whose chain has it. What it hands out is AddRef'd.
template <class First, class... Rest, class Self>
[[nodiscard]] HRESULT QueryListedInterface(Self* self, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = iid == IID_IUnknown ? static_cast<IUnknown*>(static_cast<First*>(self))
                             : FindListedInterface<First, Rest...>(self, iid);
  if (*ppv == nullptr) return E_NOINTERFACE;
  self->AddRef();
  return S_OK;
}

// ComObject<Derived, I1, I2...>: a COM object with its own reference count; the last Release
// destroys it. A Derived that can take itself back instead (a pool's sample) defines
// `bool ReclaimOnLastRelease()`, which returns true when it was kept.
template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest..., private LiveObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    return QueryListedInterface<First, Rest...>(this, iid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Increment(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = refs_.Decrement();
    if (n != 0) return n;
    if constexpr (requires(Derived * d) {
                    { d->ReclaimOnLastRelease() } -> std::same_as<bool>;
                  }) {
      if (static_cast<Derived*>(this)->ReclaimOnLastRelease()) return 0;
    }
    refs_.StabiliseForDestruction();
    delete static_cast<Derived*>(this);
    return 0;
  }

 protected:
  ComObject() = default;
  ~ComObject() override = default;

 private:
  RefCount refs_;
};

// ComPart<I1, I2...>: an object that lives inside another COM object and shares its count (a
// filter's pins). QueryInterface answers the listed interfaces; AddRef and Release are the
// owner's, so holding a part keeps its owner alive, and the owner's last Release ends both.
template <class First, class... Rest>
class ComPart : public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    return QueryListedInterface<First, Rest...>(this, iid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

 protected:
  explicit ComPart(IUnknown* owner) : owner_(owner) {}
  ~ComPart() override = default;

 private:
  IUnknown* owner_;  // weak: the owner owns the part
};

// WithInterfaces<Base, I1, I2...>: Base (one of the classes above, or derived from one) that also
// implements I1, I2...: QueryInterface answers those, then whatever Base answers. IUnknown stays
// Base's, and so do the count and the release path. Base's constructors are inherited.
template <class Base, class... Interfaces>
class WithInterfaces : public Base, public Interfaces... {
 public:
  using Base::Base;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (iid != IID_IUnknown && QueryListedInterface<Interfaces...>(this, iid, ppv) == S_OK) return S_OK;
    return Base::QueryInterface(iid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }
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
[[nodiscard]] HRESULT CreateComInstance(REFIID iid, void** ppv, A&&... args) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  return ComBoundary([&] {  // a constructor may throw
    ComPtr<T> obj = MakeComObject<T>(std::forward<A>(args)...);
    if (!obj) return E_OUTOFMEMORY;
    return obj->QueryInterface(iid, ppv);
  });
}
