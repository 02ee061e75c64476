// CFileSource (CLSID_AsyncReader): opens a file and offers its bytes to a parser through a pull
// pin (IAsyncReader). The pin types the stream by the file's first bytes: MEDIATYPE_Stream /
// MEDIASUBTYPE_WAVE when it starts like a WAV file (for the WAVE parser), MEDIASUBTYPE_SfxMediaFile
// otherwise (for the demultiplexer, which finds out what it holds).
//
//   ComPtr<IFileSourceFilter> src;  ... src->Load(u"/music/in.wav", nullptr);
//
// Only regular files are read: a FIFO, a device or a directory is refused at Load, so nothing
// can block or stream forever. The file is never held in memory; reads are pread at the offset.
#pragma once

#include <mutex>
#include <string>

#include "dshow/base_filter.h"
#include "dshow/base_pin.h"
#include "filters/posix_io.h"

class CFileSource;

class CFileSourcePin final : public WithInterfaces<CBasePin, IAsyncReader> {
 public:
  explicit CFileSourcePin(CFileSource* filter);

  // IAsyncReader. Any thread: the parser reads while it connects and on its streaming thread.
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  // Also IPin's: a pull pin has nothing to flush.
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  // The peer must pull: a pin that takes pushed samples (IMemInputPin) gets VFW_E_NO_TRANSPORT.
  HRESULT CheckConnect(IPin* pPin) override;

 private:
  CFileSource* source_;
};

class CFileSource final : public WithInterfaces<CBaseFilter, IFileSourceFilter> {
 public:
  CFileSource();

  // IFileSourceFilter. Load opens the file once; the reason comes back when it cannot.
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  // *ppszFileName is task memory owned by the caller; pmt (optional) receives the pin's type.
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

  // The open file (-1 before Load) and the stream's type; fixed once Load has succeeded.
  int Fd() const;
  [[nodiscard]] bool StreamType(CMediaType* mt) const;

 private:
  mutable std::mutex lock_;
  posix_io::UniqueFd fd_;
  std::u16string path_;
  GUID subtype_ = MEDIASUBTYPE_SfxMediaFile;
  CFileSourcePin pin_;
};

[[nodiscard]] HRESULT CreateFileSource(REFIID iid, void** ppv);
