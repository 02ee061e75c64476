// CFileWriter (CLSID_FileWriter): writes the bytes it receives to a file, in order, as they
// arrive. Its input pin also offers IStream, through which the filter upstream (the WAV
// destination filter) rewrites the header at the end without moving the append position.
//
//   ComPtr<IFileSinkFilter> sink; ... sink->SetFileName(u"/music/out.mp3", nullptr);
//
// The file is created (or truncated) when the graph starts, grows with every sample, and is
// closed at end of stream, which then posts EC_COMPLETE, or at stop. A failed write fails
// Receive, so the stream ends with an error event upstream; nothing waits on a full disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "dshow/base_filter.h"
#include "dshow/input_pin.h"
#include "filters/posix_io.h"

class CFileWriter;

class CFileWriterInputPin final : public WithInterfaces<CBaseInputPin, IStream> {
 public:
  explicit CFileWriterInputPin(CFileWriter* filter);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
  // Streaming thread.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;

  // IStream, for the filter upstream: Seek, Read and Write work at their own position (pread,
  // pwrite).
  // Streaming thread, or the graph's thread while it stops.
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT STDMETHODCALLTYPE Seek(LONGLONG dlibMove, DWORD dwOrigin, ULONGLONG* plibNewPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULONGLONG libNewSize) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) override;

 private:
  CFileWriter* writer_;
  std::atomic<ULONGLONG> streamPos_{0};  // the IStream position
};

class CFileWriter final : public WithInterfaces<CBaseFilter, IFileSinkFilter> {
 public:
  CFileWriter();

  // IFileSinkFilter. The name takes effect at the next start; pmt is not used.
  HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  // *ppszFileName is task memory owned by the caller; pmt (optional) gets the input's type.
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &input_ : nullptr; }

  // For the input pin.
  HRESULT Append(const BYTE* data, std::size_t size);
  HRESULT WriteAt(std::uint64_t offset, const BYTE* data, std::size_t size);
  HRESULT ReadAt(std::uint64_t offset, BYTE* data, std::size_t size, std::size_t* got);
  HRESULT Finish();                // end of stream: close, then EC_COMPLETE or EC_ERRORABORT
  std::uint64_t AppendPosition();  // the end of what was received

 protected:
  HRESULT OnActive() override;    // creates or truncates the file
  HRESULT OnInactive() override;  // closes it

 private:
  HRESULT CloseFile();  // lock_ held
  // Runs use on the file of this run, open with access (O_RDONLY or O_WRONLY); takes lock_.
  HRESULT WithFile(int access, const std::function<HRESULT(int fd)>& use);

  std::mutex lock_;  // guards everything below; never held while calling out
  std::u16string name_;
  posix_io::UniqueFd fd_;
  std::uint64_t appended_ = 0;
  // The file of the last run, so that a header can still be finished after the file was closed
  // (a stop reaches this filter before the one upstream).
  std::string lastPath_;
  bool lastRegular_ = false;
  dev_t lastDev_ = 0;
  ino_t lastIno_ = 0;
  CFileWriterInputPin input_;
};

HRESULT CreateFileWriter(REFIID iid, void** ppv);
