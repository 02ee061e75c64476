// Monikers, property bags and streams: the COM interfaces that the device enumerator and the
// File Writer hand out. Only the methods the layer uses are declared.
#pragma once

#include "com/oleauto.h"
#include "com/unknwn.h"

struct IBindCtx : IUnknown {
  SFX_INTERFACE(IBindCtx, IUnknown, "0000000e-0000-0000-C000-000000000046");
};

struct IErrorLog : IUnknown {
  SFX_INTERFACE(IErrorLog, IUnknown, "3127CA40-446E-11CE-8135-00AA004BB851");
};

struct IPersist : IUnknown {
  SFX_INTERFACE(IPersist, IUnknown, "0000010c-0000-0000-C000-000000000046");
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;
};

struct IPropertyBag : IUnknown {
  SFX_INTERFACE(IPropertyBag, IUnknown, "55272A00-42CB-11CE-8135-00AA004BB851");
  // Fills *pVar (which the caller has initialised) with the property; the caller clears it.
  virtual HRESULT STDMETHODCALLTYPE Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(LPCOLESTR pszPropName, VARIANT* pVar) = 0;
};

struct IMoniker : IUnknown {
  SFX_INTERFACE(IMoniker, IUnknown, "0000000f-0000-0000-C000-000000000046");
  // Creates a new instance of the object the moniker names; the caller owns the reference.
  virtual HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult,
                                                 void** ppvResult) = 0;
  // Opens the object's storage (its property bag); the caller owns the reference.
  virtual HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) = 0;
};

struct IEnumMoniker : IUnknown {
  SFX_INTERFACE(IEnumMoniker, IUnknown, "00000102-0000-0000-C000-000000000046");
  // S_OK when all celt came back, S_FALSE when fewer did; each returned moniker is the caller's.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker** ppenum) = 0;
};

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct ISequentialStream : IUnknown {
  SFX_INTERFACE(ISequentialStream, IUnknown, "0c733a30-2a1c-11ce-ade5-00aa0044773d");
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
  SFX_INTERFACE(IStream, ISequentialStream, "0000000c-0000-0000-C000-000000000046");
  virtual HRESULT STDMETHODCALLTYPE Seek(LONGLONG dlibMove, DWORD dwOrigin, ULONGLONG* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULONGLONG libNewSize) = 0;
  // Hands what was written to the system (flush).
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
};

SFX_DEFINE_IID(IBindCtx);
SFX_DEFINE_IID(IErrorLog);
SFX_DEFINE_IID(IPersist);
SFX_DEFINE_IID(IPropertyBag);
SFX_DEFINE_IID(IMoniker);
SFX_DEFINE_IID(IEnumMoniker);
SFX_DEFINE_IID(ISequentialStream);
SFX_DEFINE_IID(IStream);
