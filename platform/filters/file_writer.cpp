/*
 * Writes the samples of a byte stream to a file and commits that file when the stream ends. The
 * pin checks its arguments and forwards to the filter, which does the file work under lock_. A run
 * opens the file in OnActive, adds samples through Append, and ends in Finish, or in OnInactive,
 * which discards an open file. Two positions stay apart: appended_ follows the samples, streamPos_
 * follows the pin's IStream calls, so a header can be rewritten without disturbing the next
 * append.
 */
#include "filters/file_writer.h"

#include <algorithm>
#include <cstring>

#include "com/com_boundary.h"
#include "com/combase.h"
#include "com/strconv.h"
#include "dshow/errors.h"

// ---- input pin

CFileWriterInputPin::CFileWriterInputPin(CFileWriter* filter) : WithInterfaces(filter, u"in"), writer_(filter) {}

HRESULT CFileWriterInputPin::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  return pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFileWriterInputPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const LONG length = pSample->GetActualDataLength();
  // Checked before the cast, which would turn a negative length into a huge size_t.
  if (length < 0) return E_INVALIDARG;
  return ComBoundary([&] { return writer_->Append(data, static_cast<std::size_t>(length)); });
}

HRESULT CFileWriterInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  if (FAILED(hr)) return hr;
  return writer_->Finish();
}

HRESULT CFileWriterInputPin::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (pv == nullptr && cb != 0) return E_POINTER;
  std::size_t got = 0;
  const HRESULT hr = writer_->ReadAt(streamPos_, static_cast<BYTE*>(pv), cb, &got);
  if (FAILED(hr)) return hr;
  // A short read advances by what it got: in a 100-byte file, 20 bytes asked for at 90 give 10,
  // leave the position at 100 and return S_FALSE.
  streamPos_ += got;
  if (pcbRead) *pcbRead = static_cast<ULONG>(got);
  return got == cb ? S_OK : S_FALSE;  // S_FALSE: the end of the file came first
}

HRESULT CFileWriterInputPin::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  if (pv == nullptr && cb != 0) return E_POINTER;
  // The seek position is kept per filter; see Seek.
  const HRESULT hr = writer_->WriteAt(streamPos_, static_cast<const BYTE*>(pv), cb);
  if (FAILED(hr)) return hr;
  // WriteAt writes all of cb or fails, so the position moves by the whole count or, after a
  // failure, not at all.
  streamPos_ += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT CFileWriterInputPin::Seek(LONGLONG dlibMove, DWORD dwOrigin, ULONGLONG* plibNewPosition) {
  LONGLONG base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(streamPos_.load()); break;
    // The end is that of the received samples; bytes written past it through Write do not count.
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(writer_->AppendPosition()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // Testing by sign keeps the check itself from overflowing. From 10, a move of -10 gives 0 and
  // one of -11 is refused; a position past the end is allowed.
  if ((dlibMove < 0 && base + dlibMove < 0) || (dlibMove > 0 && base > INT64_MAX - dlibMove))
    return STG_E_INVALIDFUNCTION;
  streamPos_ = static_cast<ULONGLONG>(base + dlibMove);
  if (plibNewPosition) *plibNewPosition = streamPos_;
  return S_OK;
}

HRESULT CFileWriterInputPin::SetSize(ULONGLONG) { return E_NOTIMPL; }

HRESULT CFileWriterInputPin::Commit(DWORD) { return S_OK; }  // writes go straight to the system

// ---- filter

CFileWriter::CFileWriter() : WithInterfaces(CLSID_FileWriter), input_(this) {}

HRESULT CFileWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (pszFileName == nullptr) return E_POINTER;
  return ComBoundary([&] {
    std::lock_guard lock(lock_);
    // An empty name is accepted here; the next OnActive refuses it.
    name_ = pszFileName;
    return S_OK;
  });
}

HRESULT CFileWriter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (ppszFileName == nullptr) return E_POINTER;
  *ppszFileName = nullptr;
  std::u16string name;
  {
    std::lock_guard lock(lock_);
    name = name_;
  }
  if (name.empty()) return E_FAIL;
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
  if (out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
  if (pmt != nullptr) {
    const CMediaType mt = input_.CurrentMediaType();
    const HRESULT hr = CopyMediaType(pmt, &mt);
    // The caller's pointer is still null here, so the copy of the name has to be freed before
    // returning.
    if (FAILED(hr)) {
      CoTaskMemFree(out);
      return hr;
    }
  }
  *ppszFileName = out;
  return S_OK;
}

HRESULT CFileWriter::GetCurFileSize(ULONGLONG* pcbSize) {
  if (pcbSize == nullptr) return E_POINTER;
  std::lock_guard lock(lock_);
  *pcbSize = size_;
  return started_ ? S_OK : S_FALSE;
}

HRESULT CFileWriter::IsCommitted() {
  std::lock_guard lock(lock_);
  return committed_ ? S_OK : S_FALSE;
}

HRESULT CFileWriter::OnActive() {
  return ComBoundary([&] {
    std::lock_guard lock(lock_);
    // Checked before anything is reset, so a start without a name leaves the last run's size and
    // commit state readable.
    if (name_.empty()) return SFX_E_NO_FILE_NAME;
    file_.Discard();
    committed_ = false;
    appended_ = size_ = 0;
    behind_.Reset();
    // Set before Open, so GetCurFileSize answers S_OK with 0 even when opening fails.
    started_ = true;
    return file_.Open(WideToUtf8(name_));
  });
}

HRESULT CFileWriter::OnInactive() {
  // Stopped before the end of the stream: the destination stays as it was.
  std::lock_guard lock(lock_);
  // committed_ and size_ are left alone, so both status calls still answer for this run after the
  // stop.
  file_.Discard();
  return S_OK;
}

HRESULT CFileWriter::Append(const BYTE* data, std::size_t size) {
  std::lock_guard lock(lock_);
  if (!file_.IsOpen()) return VFW_E_WRONG_STATE;
  // This writes at the descriptor's own position, which the pwrite in WriteAt does not move, so
  // samples stay contiguous.
  const HRESULT hr = posix_io::WriteAll(file_.Fd(), data, size);
  if (FAILED(hr)) return hr;
  appended_ += size;
  size_ = std::max(size_, appended_);
  behind_.Appended(file_.Fd(), appended_);
  return S_OK;
}

std::uint64_t CFileWriter::AppendPosition() {
  std::lock_guard lock(lock_);
  return appended_;
}

void CFileWriter::SetAfterCommitForTesting(std::function<void()> hook) {
  std::lock_guard lock(lock_);
  afterCommit_ = std::move(hook);
}

void CFileWriter::SetNamedTemporaryForTesting(bool named) {
  std::lock_guard lock(lock_);
  file_.SetNamedTemporaryForTesting(named);
}

HRESULT CFileWriter::WriteAt(std::uint64_t offset, const BYTE* data, std::size_t size) {
  std::lock_guard lock(lock_);
  // After the end of the stream or a stop there is no file to change any more.
  if (!file_.IsOpen()) return VFW_E_WRONG_STATE;
  const HRESULT hr = posix_io::WriteAllAt(file_.Fd(), offset, data, size);
  // With 1000 bytes appended, a 44-byte patch at 0 leaves size_ at 1000; one pad byte at 1000
  // makes it 1001, while appended_ stays 1000.
  if (SUCCEEDED(hr)) size_ = std::max<std::uint64_t>(size_, offset + size);
  return hr;
}

HRESULT CFileWriter::ReadAt(std::uint64_t offset, BYTE* data, std::size_t size, std::size_t* got) {
  *got = 0;
  std::lock_guard lock(lock_);
  // Only a new file can be read back; a device is written only.
  if (!file_.IsOpen() || !file_.Readable()) return VFW_E_WRONG_STATE;
  return posix_io::ReadAt(file_.Fd(), offset, data, size, got);
}

HRESULT CFileWriter::Finish() {
  HRESULT hr;
  {
    // The filter upstream finished the header before it passed the end of stream on.
    std::lock_guard lock(lock_);
    // Out of memory while committing is a failed commit, reported below like any other: thrown
    // on, it would pass the stream's end without an event, and the graph would never end.
    hr = ComBoundary([&] { return file_.Commit(); });
    // Recorded before the event is posted, so a listener that reacts to EC_COMPLETE by calling
    // IsCommitted gets S_OK.
    committed_ = SUCCEEDED(hr);
  }
  // Events are posted without the lock.
  if (FAILED(hr)) {
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
  }
  if (afterCommit_) afterCommit_();
  NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

HRESULT CreateFileWriter(REFIID iid, void** ppv) { return CreateComInstance<CFileWriter>(iid, ppv); }
