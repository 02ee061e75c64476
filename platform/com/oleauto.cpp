/*
 * Builds each BSTR as one task-memory block and hands out a pointer past its length prefix.
 * Freeing and measuring step back over that prefix, so they accept only null or pointers made by
 * the allocators here. VariantClear relies on this for the string a variant owns.
 */
#include "com/oleauto.h"

#include <cstring>

#include "com/combase.h"

namespace {
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  const std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const std::uint32_t prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &prefix, kPrefix);
  auto* s = reinterpret_cast<OLECHAR*>(block + kPrefix);
  if (text != nullptr) {
    std::memcpy(s, text, bytes);
  } else {
    // Without a source text the caller gets a zeroed string of the full length to fill in.
    std::memset(s, 0, bytes);
  }
  s[length] = 0;
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  UINT n = 0;
  while (text[n] != 0) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR s) {
  if (s != nullptr) CoTaskMemFree(reinterpret_cast<BYTE*>(s) - kPrefix);
}

UINT SysStringLen(BSTR s) {
  if (s == nullptr) return 0;
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<BYTE*>(s) - kPrefix, kPrefix);
  // The prefix counts bytes, so 6 gives 3 characters; zeros inside the text are counted too.
  return prefix / sizeof(OLECHAR);
}

void VariantInit(VARIANT* v) {
  if (v == nullptr) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_BOOL: break;
    // A variant of an unlisted type is left untouched, its vt included.
    default: return DISP_E_TYPEMISMATCH;
  }
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
  return S_OK;
}
