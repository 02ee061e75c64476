/*
 * Turns the members of a device category into monikers, and each moniker into a new object of the
 * member's class or a bag of its properties. A caller walks the enumerator from
 * CreateClassEnumerator, then calls BindToStorage to read a name or BindToObject to get the
 * object. Each moniker and each bag holds its own CategoryMember.
 */
#include "dshow/device_enum.h"

#include <string>

#include "com/com_boundary.h"
#include "com/combase.h"
#include "com/oleauto.h"
#include "dshow/enum_snapshot.h"

HRESULT CSystemDeviceEnum::CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD) {
  if (ppEnumMoniker == nullptr) return E_POINTER;
  *ppEnumMoniker = nullptr;
  return ComBoundary([&] {
    const std::vector<CategoryMember> members = CoGetClassRegistry().CategoryMembers(clsidDeviceClass);
    // S_FALSE passes SUCCEEDED, so a caller has to test for S_OK or a non-null pointer before
    // using the enumerator.
    if (members.empty()) return S_FALSE;
    CEnumInterfaces<IEnumMoniker, IMoniker>::Snapshot monikers;
    monikers.reserve(members.size());
    for (const CategoryMember& m : members) {
      ComPtr<CDeviceMoniker> moniker = MakeComObject<CDeviceMoniker>(m);
      if (!moniker) return E_OUTOFMEMORY;
      monikers.emplace_back(moniker.Get());
    }
    return CEnumInterfaces<IEnumMoniker, IMoniker>::Create(std::move(monikers), ppEnumMoniker);
  });
}

HRESULT CDeviceMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riidResult, void** ppvResult) {
  if (ppvResult == nullptr) return E_POINTER;
  *ppvResult = nullptr;
  return CoCreateInstance(member_.clsid, nullptr, CLSCTX_INPROC_SERVER, riidResult, ppvResult);
}

HRESULT CDeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppvObj) {
  if (ppvObj == nullptr) return E_POINTER;
  *ppvObj = nullptr;
  if (!member_.hasPropertyBag) return E_FAIL;
  if (riid != IID_IPropertyBag && riid != IID_IUnknown) return E_NOINTERFACE;
  return CreateComInstance<CDevicePropertyBag>(riid, ppvObj, member_);  // under its own boundary
}

HRESULT CDevicePropertyBag::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) {
  if (pszPropName == nullptr || pVar == nullptr) return E_POINTER;
  const std::u16string_view name(pszPropName);
  std::u16string value;
  const HRESULT got = ComBoundary([&] {  // the value's copy allocates
    if (name == u"FriendlyName") {
      if (!member_.friendlyName) return E_FAIL;
      value = *member_.friendlyName;
    } else if (name == u"CLSID") {
      const std::string text = GuidToString(member_.clsid);
      // Widens char by char, which is enough because a GUID's text is plain ASCII.
      value.assign(text.begin(), text.end());
    } else {
      return E_INVALIDARG;
    }
    return S_OK;
  });
  if (FAILED(got)) return got;
  // Allocated before pVar is touched, so running out of memory leaves the caller's variant as it
  // was.
  BSTR s = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  if (s == nullptr) return E_OUTOFMEMORY;
  // A value that cannot be cleared is not overwritten: whatever it holds would leak.
  const HRESULT hr = VariantClear(pVar);
  if (FAILED(hr)) {
    SysFreeString(s);
    return hr;
  }
  // From here the string belongs to the variant, and the caller frees it with VariantClear.
  pVar->vt = VT_BSTR;
  pVar->bstrVal = s;
  return S_OK;
}

HRESULT CDevicePropertyBag::Write(LPCOLESTR, VARIANT*) { return E_ACCESSDENIED; }
