// The file I/O the built-in filters do, on file descriptors: every call retried on EINTR and
// on short transfers, every failure mapped with HResultFromErrno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "com/hresult.h"

namespace posix_io {

// Reads up to len bytes at offset; *got < len only at the end of the file.
[[nodiscard]] HRESULT ReadAt(int fd, std::uint64_t offset, void* buf, std::size_t len, std::size_t* got);
// Writes all of len bytes at the descriptor's position (write) or at offset (pwrite).
[[nodiscard]] HRESULT WriteAll(int fd, const void* buf, std::size_t len);
[[nodiscard]] HRESULT WriteAllAt(int fd, std::uint64_t offset, const void* buf, std::size_t len);
// close(), with its result: a deferred write error shows up here.
[[nodiscard]] HRESULT Close(int fd);

// An open descriptor, closed (result ignored) when the holder goes; Release hands it over.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  [[nodiscard]] int Release();

 private:
  int fd_ = -1;
};

}  // namespace posix_io
