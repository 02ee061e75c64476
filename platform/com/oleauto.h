// BSTR and VARIANT, the automation types that property bags hand out.
#pragma once

#include "com/unknwn.h"

// A BSTR points at UTF-16 text preceded by its byte length and followed by a zero.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);

using VARTYPE = USHORT;
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1, wReserved2, wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    SHORT iVal;
    USHORT uiVal;
    signed char cVal;
    BYTE bVal;
    INT intVal;
    UINT uintVal;
    SHORT boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
  };
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (its BSTR, its interface reference) and leaves it VT_EMPTY.
[[nodiscard]] HRESULT VariantClear(VARIANT* v);
