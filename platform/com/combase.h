// The COM runtime: apartment initialisation, object creation and task memory.
#pragma once

#include <cstddef>

#include "com/class_registry.h"
#include "com/unknwn.h"

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_ALL = 0x17,
};

// Per thread: S_OK the first time, S_FALSE when the thread is already initialised.
[[nodiscard]] HRESULT CoInitialize(void* reserved);
[[nodiscard]] HRESULT CoInitializeEx(void* reserved, DWORD coinit);
// Balances one CoInitialize. The process's last one reports objects still alive when leak
// reports are on (debug and test builds).
void CoUninitialize();
// True when the calling thread has called CoInitialize more often than CoUninitialize.
bool CoIsInitializedOnThread();

// Creates an in-process object. A non-null outer object gives CLASS_E_NOAGGREGATION, a context
// without CLSCTX_INPROC_SERVER or an unknown class REGDB_E_CLASSNOTREG, a thread without
// CoInitialize CO_E_NOTINITIALIZED. *ppv is null on every failure.
[[nodiscard]] HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** ppv);

// Task memory. Media types and their format blocks handed across interfaces are allocated here,
// and freed by whoever owns them.
void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* p, std::size_t size);
void CoTaskMemFree(void* p);
// Blocks of task memory (BSTRs included) not yet freed; for leak tests.
long CoTaskMemLiveBlocks();

// Turns the report of live objects at the last CoUninitialize on or off.
void CoSetLeakReport(bool on);
