/*
 * Copies bytes out of a memory block, shortening reads at its end.
 */
#include "filters/byte_source.h"

#include <algorithm>
#include <cstring>

HRESULT CMemoryByteSource::ReadAt(std::uint64_t offset, void* buf, std::size_t len, std::size_t* got) {
  if (got == nullptr || (buf == nullptr && len != 0)) return E_POINTER;
  *got = 0;
  if (offset >= size_) return S_OK;
  // The subtraction cannot wrap here: size 10, offset 8, len 4 gives 2.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, size_ - offset));
  if (n != 0) std::memcpy(buf, data_ + offset, n);
  *got = n;
  return S_OK;
}
