#include "filters/file_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "com/com_boundary.h"
#include "com/combase.h"
#include "com/strconv.h"
#include "dshow/errors.h"
#include "filters/wave_header_parser.h"

namespace {

// The stream's type from the file's first bytes, never from its name: a WAV file (RIFF, RF64,
// BW64, and big-endian RIFX, which the WAVE parser refuses with its reason) or anything else,
// which the demultiplexer identifies.
GUID SubtypeOf(const BYTE* head, std::size_t got) {
  if (LooksLikeWave(head, got)) return MEDIASUBTYPE_WAVE;
  if (got >= 12 && std::memcmp(head, "RIFX", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) return MEDIASUBTYPE_WAVE;
  return MEDIASUBTYPE_SfxMediaFile;
}

// Why a path that exists cannot be a source; S_OK for a regular file.
[[nodiscard]] HRESULT CheckRegular(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return SFX_E_SOURCE_IS_DIRECTORY;
  if (!S_ISREG(st.st_mode)) return SFX_E_SOURCE_NOT_REGULAR;
  return S_OK;
}

}  // namespace

// ---- CFileSourcePin

CFileSourcePin::CFileSourcePin(CFileSource* filter) : WithInterfaces(filter, PINDIR_OUTPUT, u"Output"), source_(filter) {}

HRESULT CFileSourcePin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  ComPtr<IMemInputPin> push;
  if (SUCCEEDED(pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(push.GetAddressOf()))))
    return VFW_E_NO_TRANSPORT;
  return S_OK;
}

HRESULT CFileSourcePin::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  CMediaType mine;
  if (!source_->StreamType(&mine)) return VFW_E_NOT_CONNECTED;
  if (pmt->majortype != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
  if (pmt->subtype != mine.subtype && pmt->subtype != MEDIASUBTYPE_NULL) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CFileSourcePin::GetMediaType(int position, CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  if (position != 0 || !source_->StreamType(pmt)) return VFW_S_NO_MORE_ITEMS;
  return S_OK;
}

HRESULT CFileSourcePin::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (pBuffer == nullptr && lLength != 0) return E_POINTER;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  const int fd = source_->Fd();
  if (fd < 0) return VFW_E_NOT_CONNECTED;
  std::size_t got = 0;
  const HRESULT hr =
      posix_io::ReadAt(fd, static_cast<std::uint64_t>(llPosition), pBuffer, static_cast<std::size_t>(lLength), &got);
  if (FAILED(hr)) return SFX_E_SOURCE_READ;
  if (got < static_cast<std::size_t>(lLength)) {
    std::memset(pBuffer + got, 0, static_cast<std::size_t>(lLength) - got);
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CFileSourcePin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (pTotal == nullptr || pAvailable == nullptr) return E_POINTER;
  const int fd = source_->Fd();
  if (fd < 0) return VFW_E_NOT_CONNECTED;
  struct stat st {};
  if (fstat(fd, &st) != 0) return SFX_E_SOURCE_READ;
  *pTotal = *pAvailable = st.st_size;  // now, not at Load: a file that shrinks says so
  return S_OK;
}

// ---- CFileSource

CFileSource::CFileSource() : WithInterfaces(CLSID_AsyncReader), pin_(this) {}

int CFileSource::Fd() const {
  std::lock_guard lock(lock_);
  return fd_.Get();
}

bool CFileSource::StreamType(CMediaType* mt) const {
  std::lock_guard lock(lock_);
  if (!fd_) return false;
  mt->Clear();
  mt->majortype = MEDIATYPE_Stream;
  mt->subtype = subtype_;
  mt->formattype = FORMAT_None;
  mt->bFixedSizeSamples = TRUE;
  mt->lSampleSize = 1;
  return true;
}

HRESULT CFileSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (pszFileName == nullptr) return E_POINTER;
  return ComBoundary([&] {
    const std::string path = WideToUtf8(pszFileName);
    if (path.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    {
      std::lock_guard lock(lock_);
      if (fd_) return E_UNEXPECTED;  // one file per source
    }
    // Refuse what is not a regular file before opening it: opening a device can have effects.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      const HRESULT hr = CheckRegular(st);
      if (FAILED(hr)) return hr;
    }
    posix_io::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
      const int err = errno;
      struct stat lst {};
      if (err == ENOENT && lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return SFX_E_SOURCE_DANGLING_LINK;
      return HResultFromErrno(err);
    }
    // Checked again on what was opened: the path may have changed in between.
    if (fstat(fd.Get(), &st) != 0) return HResultFromErrno(errno);
    HRESULT hr = CheckRegular(st);
    if (FAILED(hr)) return hr;
    const int flags = fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);

    BYTE head[12];
    std::size_t got = 0;
    hr = posix_io::ReadAt(fd.Get(), 0, head, sizeof head, &got);
    if (FAILED(hr)) return SFX_E_SOURCE_READ;

    std::lock_guard lock(lock_);
    if (fd_) return E_UNEXPECTED;
    subtype_ = SubtypeOf(head, got);
    path_ = pszFileName;
    fd_ = std::move(fd);
    return S_OK;
  });
}

HRESULT CFileSource::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (ppszFileName == nullptr) return E_POINTER;
  *ppszFileName = nullptr;
  std::u16string path;
  {
    std::lock_guard lock(lock_);
    if (!fd_) return E_FAIL;
    path = path_;
  }
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((path.size() + 1) * sizeof(OLECHAR)));
  if (out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(OLECHAR));
  if (pmt != nullptr) {
    CMediaType mt;
    // A source keeps its one file, so StreamType holds here; E_FAIL (no file) as above if not.
    const HRESULT hr = StreamType(&mt) ? CopyMediaType(pmt, &mt) : E_FAIL;
    if (FAILED(hr)) {
      CoTaskMemFree(out);
      return hr;
    }
  }
  *ppszFileName = out;
  return S_OK;
}

HRESULT CreateFileSource(REFIID iid, void** ppv) { return CreateComInstance<CFileSource>(iid, ppv); }
