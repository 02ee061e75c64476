// IByteSource: random-access bytes that the WAVE header parser reads from. The parser filter
// puts one over the file source's IAsyncReader; the fuzzer and the unit tests over memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "com/hresult.h"

class IByteSource {
 public:
  virtual ~IByteSource() = default;
  // Reads up to len bytes at offset into buf and sets *got to the count read. Fewer than len
  // (S_OK) only at the end of the source; a failure on an I/O error.
  [[nodiscard]] virtual HRESULT ReadAt(std::uint64_t offset, void* buf, std::size_t len, std::size_t* got) = 0;
  // The source's size in bytes.
  virtual std::uint64_t Size() = 0;
};

// A byte source over memory that the caller keeps alive.
class CMemoryByteSource final : public IByteSource {
 public:
  CMemoryByteSource(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  HRESULT ReadAt(std::uint64_t offset, void* buf, std::size_t len, std::size_t* got) override;
  std::uint64_t Size() override { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};
