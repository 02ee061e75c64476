// ComPtr<T>: the layer's holder of one counted interface reference.
//
//   ComPtr<IBaseFilter> filter;
//   hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(filter.GetAddressOf()));
//   ComPtr<IFileSinkFilter> sink;
//   if (SUCCEEDED(filter.As(&sink))) ...
//
// Copy adds a reference, move steals it, destruction releases it.
#pragma once

#include <cassert>
#include <utility>

#include "com/unknwn.h"

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to p (AddRef).
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Adopts a reference the caller already owns (no AddRef).
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  // Releases what it held and adopts p's reference (no AddRef).
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Hands the reference to the caller, who must release it.
  [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

  T* Get() const { return p_; }
  T* operator->() const {
    assert(p_);
    return p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

  // Out-parameter access for a call that fills in a new reference. The holder must be empty,
  // so that nothing is leaked by overwriting.
  T** GetAddressOf() {
    assert(p_ == nullptr && "out-parameter on a holder that still owns a reference");
    return &p_;
  }
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }

  // QueryInterface into another holder.
  template <class U>
  [[nodiscard]] HRESULT As(ComPtr<U>* out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(U::kIid, reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
  }
  // Hands out a new reference (AddRef) through a raw out-parameter.
  [[nodiscard]] HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};

// True when both pointers reach the same COM object (the same IUnknown).
bool IsSameObject(IUnknown* a, IUnknown* b);
