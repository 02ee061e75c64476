// AsyncReaderIo: an AVIOContext whose reads and seeks go to a file source's IAsyncReader, so
// that libavformat reads the source only through the pin, never by opening the file itself.
//
//   AsyncReaderIo io(reader);            // reader: weak, held by the caller meanwhile
//   if (FAILED(io.Open())) ...;
//   formatContext->pb = io.Context();
//
// A read failure of the reader becomes AVERROR(EIO) for libavformat and is kept, so that the
// caller can say "could not be read" instead of "damaged". A file that shrinks while it is read
// gives the bytes still there, then counts as a read failure too.
#pragma once

#include <cstdint>
#include <memory>

#include "dshow/strmif.h"

struct AVIOContext;

class AsyncReaderIo {
 public:
  explicit AsyncReaderIo(IAsyncReader* reader);
  ~AsyncReaderIo();
  AsyncReaderIo(const AsyncReaderIo&) = delete;
  AsyncReaderIo& operator=(const AsyncReaderIo&) = delete;

  // Reads the source's length and makes the context; E_OUTOFMEMORY, or the reader's failure.
  [[nodiscard]] HRESULT Open();
  AVIOContext* Context() const { return io_.get(); }
  std::int64_t Size() const { return size_; }
  // The first failure of the reader since Open, or S_OK.
  [[nodiscard]] HRESULT ReadError() const { return error_; }

 private:
  static int Read(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  // The glue's holder (context and buffer), named here without an FFmpeg header.
  struct IoDeleter {
    void operator()(AVIOContext* io) const;
  };

  IAsyncReader* reader_;
  std::unique_ptr<AVIOContext, IoDeleter> io_;
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
  HRESULT error_ = S_OK;
};
