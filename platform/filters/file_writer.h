// CFileWriter (CLSID_FileWriter): writes the bytes it receives to a file, in order, as they
// arrive. Its input pin also offers IStream, through which the filter upstream (the WAV
// destination filter) rewrites the header at the end without moving the append position.
//
//   ComPtr<IFileSinkFilter> sink; ... sink->SetFileName(u"/music/out.mp3", nullptr);
//   ComPtr<IFileSinkStatus> status; ... status->GetCurFileSize(&bytes);  // while it runs
//
// The bytes go into a new file beside the destination, made when the graph starts (see
// DestinationFile). Its write-back starts while it is written (WriteBehind), so that the flush
// before it takes the destination's place has little left to wait for. At the end of the stream
// that file takes the destination's place in one step, then EC_COMPLETE is posted; a stop before
// the end removes it, so the destination stays as it was. A device is written in place; a pipe is refused at the start. A
// failed write fails Receive, so the stream ends with an error event upstream; nothing waits on a full disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "dshow/base_filter.h"
#include "dshow/input_pin.h"
#include "filters/destination_file.h"
#include "filters/write_behind.h"

class CFileWriter;

class CFileWriterInputPin final : public WithInterfaces<CBaseInputPin, IStream> {
 public:
  explicit CFileWriterInputPin(CFileWriter* filter);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
  // Streaming thread.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;

  // IStream, for the filter upstream: Seek, Read and Write work at their own position (pread,
  // pwrite), on the file until the end of the stream; after that, or after a stop, they fail.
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

class CFileWriter final : public WithInterfaces<CBaseFilter, IFileSinkFilter, IFileSinkStatus> {
 public:
  CFileWriter();

  // IFileSinkFilter. The name takes effect at the next start; pmt is not used.
  HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  // *ppszFileName is task memory owned by the caller; pmt (optional) gets the input's type.
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  // IFileSinkStatus: the bytes written so far, wherever the file is. Any thread.
  HRESULT STDMETHODCALLTYPE GetCurFileSize(ULONGLONG* pcbSize) override;
  // IFileSinkStatus: whether this run's file replaced the destination. Any thread.
  HRESULT STDMETHODCALLTYPE IsCommitted() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &input_ : nullptr; }

  // For the input pin.
  [[nodiscard]] HRESULT Append(const BYTE* data, std::size_t size);
  [[nodiscard]] HRESULT WriteAt(std::uint64_t offset, const BYTE* data, std::size_t size);
  [[nodiscard]] HRESULT ReadAt(std::uint64_t offset, BYTE* data, std::size_t size, std::size_t* got);
  [[nodiscard]] HRESULT Finish();  // end of stream: commit, then EC_COMPLETE or EC_ERRORABORT
  std::uint64_t AppendPosition();  // the end of what was received

  // The new file is always the named temporary one, as where unnamed files are not supported
  // (tests). Call while stopped.
  void SetNamedTemporaryForTesting(bool named);
  // Runs on the streaming thread between a successful commit and its EC_COMPLETE (tests: an
  // abort that arrives in that moment). Call while stopped.
  void SetAfterCommitForTesting(std::function<void()> hook);

 protected:
  HRESULT OnActive() override;    // opens the new file beside the destination
  HRESULT OnInactive() override;  // removes it unless the stream ended

 private:
  std::mutex lock_;  // guards everything below; never held while calling out
  std::u16string name_;
  DestinationFile file_;
  std::uint64_t appended_ = 0;
  std::uint64_t size_ = 0;  // the end of what was written, header patches included
  WriteBehind behind_;      // the appended part's write-back, started as it grows
  bool started_ = false;    // the graph started at least once
  bool committed_ = false;  // this run's file took the destination's name
  std::function<void()> afterCommit_;
  CFileWriterInputPin input_;
};

[[nodiscard]] HRESULT CreateFileWriter(REFIID iid, void** ppv);
