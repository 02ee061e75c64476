#include "filters/file_writer.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  if (length < 0) return E_INVALIDARG;
  return writer_->Append(data, static_cast<std::size_t>(length));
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
  streamPos_ += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT CFileWriterInputPin::Seek(LONGLONG dlibMove, DWORD dwOrigin, ULONGLONG* plibNewPosition) {
  LONGLONG base = 0;
  switch (dwOrigin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(streamPos_.load()); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(writer_->AppendPosition()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  if ((dlibMove < 0 && base + dlibMove < 0) || (dlibMove > 0 && base > INT64_MAX - dlibMove)) return STG_E_INVALIDFUNCTION;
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
  try {
    std::lock_guard lock(lock_);
    name_ = pszFileName;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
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
    if (FAILED(hr)) {
      CoTaskMemFree(out);
      return hr;
    }
  }
  *ppszFileName = out;
  return S_OK;
}

HRESULT CFileWriter::OnActive() {
  try {
    std::lock_guard lock(lock_);
    if (name_.empty()) return SFX_E_NO_FILE_NAME;
    const std::string path = WideToUtf8(name_);
    CloseFile();
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of hanging here.
    posix_io::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd) return HResultFromErrno(errno);
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) return HResultFromErrno(errno);
    const int flags = fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return HResultFromErrno(errno);
    fd_ = std::move(fd);
    appended_ = 0;
    lastPath_ = path;
    lastRegular_ = S_ISREG(st.st_mode);
    lastDev_ = st.st_dev;
    lastIno_ = st.st_ino;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CFileWriter::CloseFile() {
  if (!fd_) return S_OK;
  return posix_io::Close(fd_.Release());
}

HRESULT CFileWriter::OnInactive() {
  std::lock_guard lock(lock_);
  return CloseFile();
}

HRESULT CFileWriter::Append(const BYTE* data, std::size_t size) {
  std::lock_guard lock(lock_);
  if (!fd_) return VFW_E_WRONG_STATE;
  const HRESULT hr = posix_io::WriteAll(fd_.Get(), data, size);
  if (FAILED(hr)) return hr;
  appended_ += size;
  return S_OK;
}

std::uint64_t CFileWriter::AppendPosition() {
  std::lock_guard lock(lock_);
  return appended_;
}

HRESULT CFileWriter::WriteAt(std::uint64_t offset, const BYTE* data, std::size_t size) {
  return WithFile(O_WRONLY, [&](int fd) { return posix_io::WriteAllAt(fd, offset, data, size); });
}

HRESULT CFileWriter::ReadAt(std::uint64_t offset, BYTE* data, std::size_t size, std::size_t* got) {
  return WithFile(O_RDONLY, [&](int fd) { return posix_io::ReadAt(fd, offset, data, size, got); });
}

HRESULT CFileWriter::WithFile(int access, const std::function<HRESULT(int)>& use) {
  std::lock_guard lock(lock_);
  // The file is open for writing only (opened for reading too, a FIFO would not fail without
  // a reader); a read opens it again.
  if (fd_ && access == O_WRONLY) return use(fd_.Get());
  // Closed already (end of stream, or a stop that reached this filter first), or a read: open
  // the same regular file again, never a new one.
  if (lastPath_.empty() || !lastRegular_) return VFW_E_WRONG_STATE;
  posix_io::UniqueFd fd(open(lastPath_.c_str(), access | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return HResultFromErrno(errno);
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return HResultFromErrno(errno);
  if (!S_ISREG(st.st_mode) || st.st_dev != lastDev_ || st.st_ino != lastIno_) return VFW_E_WRONG_STATE;
  const HRESULT hr = use(fd.Get());
  const HRESULT closed = posix_io::Close(fd.Release());
  return FAILED(hr) ? hr : closed;
}

HRESULT CFileWriter::Finish() {
  HRESULT hr;
  {
    std::lock_guard lock(lock_);
    hr = CloseFile();
  }
  // Events are posted without the lock.
  if (FAILED(hr)) {
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
  }
  NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

HRESULT CreateFileWriter(REFIID iid, void** ppv) { return CreateFilterInstance<CFileWriter>(iid, ppv); }
