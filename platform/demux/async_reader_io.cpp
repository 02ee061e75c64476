#include "demux/async_reader_io.h"

#include <algorithm>
#include <cstdio>

#include "av/holders.h"
#include "dshow/errors.h"

namespace {
// Large enough that a FLAC or MP3 stream costs few reads, small enough to be nothing in memory.
constexpr int kBufferBytes = 64 * 1024;
}  // namespace

AsyncReaderIo::AsyncReaderIo(IAsyncReader* reader) : reader_(reader) {}

AsyncReaderIo::~AsyncReaderIo() = default;

void AsyncReaderIo::IoDeleter::operator()(AVIOContext* io) const { av::IoContextDeleter()(io); }

HRESULT AsyncReaderIo::Open() {
  if (reader_ == nullptr) return E_POINTER;
  LONGLONG total = 0, available = 0;
  const HRESULT hr = reader_->Length(&total, &available);
  if (FAILED(hr)) return hr;
  size_ = std::max<LONGLONG>(total, 0);
  av::BufferPtr buffer(static_cast<unsigned char*>(av_malloc(kBufferBytes)));
  if (!buffer) return E_OUTOFMEMORY;
  io_.reset(avio_alloc_context(buffer.get(), kBufferBytes, 0, this, &AsyncReaderIo::Read, nullptr, &AsyncReaderIo::Seek));
  if (!io_) return E_OUTOFMEMORY;
  buffer.release();  // the context's now: its holder frees whichever buffer it holds at the end
  io_->seekable = AVIO_SEEKABLE_NORMAL;
  return S_OK;
}

int AsyncReaderIo::Read(void* opaque, std::uint8_t* buf, int size) {
  auto* self = static_cast<AsyncReaderIo*>(opaque);
  if (FAILED(self->error_)) return AVERROR(EIO);
  if (size <= 0) return 0;
  if (self->pos_ >= self->size_) return AVERROR_EOF;
  LONG n = static_cast<LONG>(std::min<std::int64_t>(size, self->size_ - self->pos_));
  const HRESULT hr = self->reader_->SyncRead(self->pos_, n, buf);
  if (FAILED(hr)) {
    self->error_ = hr;
    return AVERROR(EIO);
  }
  if (hr == S_FALSE) {
    // Shorter than its length said: the file changed under us. Give what is still there.
    LONGLONG total = 0, available = 0;
    const std::int64_t now = SUCCEEDED(self->reader_->Length(&total, &available)) ? total : 0;
    n = static_cast<LONG>(std::clamp<std::int64_t>(now - self->pos_, 0, n));
    self->size_ = std::min(self->size_, std::max<std::int64_t>(now, 0));
    self->error_ = SFX_E_SOURCE_READ;
    if (n == 0) return AVERROR(EIO);
  }
  self->pos_ += n;
  return n;
}

std::int64_t AsyncReaderIo::Seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<AsyncReaderIo*>(opaque);
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return self->size_;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = self->pos_; break;
    case SEEK_END: base = self->size_; break;
    default: return AVERROR(EINVAL);
  }
  std::int64_t to = 0;
  if (__builtin_add_overflow(base, offset, &to) || to < 0) return AVERROR(EINVAL);
  self->pos_ = to;  // past the end is allowed; the next read says end of file
  return to;
}
