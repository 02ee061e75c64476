// IUnknown, and the way every interface of the layer declares its identity.
//
// Each interface names its IID (kIid) and the interface it extends (BaseInterface), so that
// ComObject can answer QueryInterface for the whole chain without a hand-written table.
#pragma once

#include "com/guid.h"
#include "com/hresult.h"

#include <type_traits>

#define SFX_INTERFACE(Name, Base, text)            \
  static constexpr GUID kIid = GuidFromText(text); \
  using BaseInterface = Base

struct IUnknown {
  SFX_INTERFACE(IUnknown, void, "00000000-0000-0000-C000-000000000046");
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  // Objects are destroyed by their last Release, never by a client's delete.
  virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// The IID of an interface type, the layer's __uuidof.
template <class I>
constexpr const IID& IidOf() {
  return I::kIid;
}

// IID_IFoo constants, for code written the platform's way.
#define SFX_DEFINE_IID(Name) inline constexpr const IID& IID_##Name = Name::kIid

SFX_DEFINE_IID(IUnknown);

// IID_PPV_ARGS(&p): the IID of p's interface and p as void**.
#define IID_PPV_ARGS(pp) IidOf<std::remove_reference_t<decltype(**(pp))>>(), reinterpret_cast<void**>(pp)

// True when the interface I, or one it extends, has the IID.
template <class I>
constexpr bool InterfaceChainHas(REFIID iid) {
  if (iid == I::kIid) return true;
  if constexpr (std::is_void_v<typename I::BaseInterface>) {
    return false;
  } else {
    return InterfaceChainHas<typename I::BaseInterface>(iid);
  }
}
