// CMemoryReader: IAsyncReader over bytes in memory, for driving a parser or the demultiplexer
// without a file. It can be made to fail every read from a chosen offset on, as a disk would.
//
//   CMemoryReader reader(bytes);
//   reader.failFrom = 4096;   // reads that reach this offset fail with SFX_E_SOURCE_READ
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "dshow/errors.h"
#include "dshow/strmif.h"

class CMemoryReader final : public IAsyncReader {
 public:
  explicit CMemoryReader(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}
  CMemoryReader(const BYTE* data, std::size_t size) : bytes_(data, data + size) {}

  std::int64_t failFrom = -1;  // >= 0: reads that reach this offset fail

  // Lives on the caller's stack: the count only has to be right, not to free anything.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IAsyncReader) {
      *ppv = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG pos, LONG len, BYTE* buf) override {
    if (pos < 0 || len < 0) return E_INVALIDARG;
    if (len > 0 && buf == nullptr) return E_POINTER;
    if (failFrom >= 0 && pos + len > failFrom) return SFX_E_SOURCE_READ;
    const auto size = static_cast<LONGLONG>(bytes_.size());
    const LONGLONG n = pos >= size ? 0 : (pos + len > size ? size - pos : len);
    if (n > 0) std::memcpy(buf, bytes_.data() + pos, static_cast<std::size_t>(n));
    if (n < len) {
      std::memset(buf + n, 0, static_cast<std::size_t>(len - n));
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
    if (total == nullptr || available == nullptr) return E_POINTER;
    *total = *available = static_cast<LONGLONG>(bytes_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

 private:
  std::vector<BYTE> bytes_;
  ULONG refs_ = 1;
};
