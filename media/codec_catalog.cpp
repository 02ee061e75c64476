#include "media/codec_catalog.h"

#include "com/combase.h"
#include "com/oleauto.h"
#include "com/strconv.h"

CCodecCatalog::CCodecCatalog() : m_pGraph(nullptr) { EnumerateCodecs(); }

CCodecCatalog::~CCodecCatalog() {
  for (int i = 0; i < GetSize(); ++i) {
    CCodecEntry* pEntry = GetAt(i);
    if (pEntry != nullptr) delete pEntry;
  }
  RemoveAll();
  // m_pGraph belongs to the encoding job, which leaves it null.
}

void CCodecCatalog::EnumerateCodecs() {
  ICreateDevEnum* pDevEnum = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&pDevEnum));
  if (FAILED(hr) || pDevEnum == nullptr) return;

  IEnumMoniker* pEnum = nullptr;
  hr = pDevEnum->CreateClassEnumerator(CLSID_AudioCompressorCategory, &pEnum, 0);
  if (FAILED(hr) || pEnum == nullptr) {  // S_FALSE and no enumerator: an empty category
    pDevEnum->Release();
    return;
  }

  IMoniker* pMoniker = nullptr;
  while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    CCodecEntry* pEntry = new CCodecEntry;
    pEntry->m_pMoniker = pMoniker;  // the reference Next returned now belongs to the entry
    pMoniker = nullptr;

    IPropertyBag* pBag = nullptr;
    hr = pEntry->m_pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag));
    if (FAILED(hr) || pBag == nullptr) {
      delete pEntry;  // releases the moniker; the codec never enters the catalogue
      continue;
    }

    VARIANT var;
    VariantInit(&var);
    pBag->Read(u"FriendlyName", &var, nullptr);
    if (var.vt == VT_BSTR && var.bstrVal != nullptr) {
      pEntry->m_strName = WideToUtf8(var.bstrVal).c_str();
    } else {
      // No readable name: one the user can still tell apart, by its position in the list.
      pEntry->m_strName.Format("(unnamed codec %d)", GetSize());
    }
    (void)VariantClear(&var);  // not tested: the variant is not used again
    pBag->Release();

    Add(pEntry);
    pEntry->EnumerateFormats();
  }
  pEnum->Release();
  pDevEnum->Release();
}
