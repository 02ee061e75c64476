// The system device enumerator (CLSID_SystemDeviceEnum) and what it hands out: one moniker per
// member of a device category, each with a property bag holding the member's "FriendlyName".
//
//   ComPtr<IEnumMoniker> e;
//   hr = devEnum->CreateClassEnumerator(CLSID_AudioCompressorCategory, e.GetAddressOf(), 0);
//   // S_FALSE and no enumerator when the category is empty
#pragma once

#include "com/class_registry.h"
#include "com/comobject.h"
#include "dshow/strmif.h"

class CSystemDeviceEnum final : public ComObject<CSystemDeviceEnum, ICreateDevEnum> {
 public:
  // Reads the category from the class table in effect now; *ppEnumMoniker is the caller's.
  HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker,
                                                  DWORD dwFlags) override;
};

// One category member.
class CDeviceMoniker final : public ComObject<CDeviceMoniker, IMoniker> {
 public:
  explicit CDeviceMoniker(CategoryMember member) : member_(std::move(member)) {}
  // A new instance of the member's class each time; *ppvResult is the caller's.
  HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult,
                                         void** ppvResult) override;
  // The member's property bag (IPropertyBag only); E_FAIL for a member without one.
  HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) override;

 private:
  const CategoryMember member_;
};

// "FriendlyName" as a VT_BSTR (absent: E_FAIL), and "CLSID" as its braced text. Read-only.
class CDevicePropertyBag final : public ComObject<CDevicePropertyBag, IPropertyBag> {
 public:
  explicit CDevicePropertyBag(CategoryMember member) : member_(std::move(member)) {}
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR pszPropName, VARIANT* pVar) override;

 private:
  const CategoryMember member_;
};
