/*
 * Wraps the descriptor calls so that a partial transfer is continued and one interrupted by a
 * signal is repeated. ReadAt and WriteAllAt work at a given offset and leave the descriptor's own
 * position alone, while WriteAll advances it. UniqueFd owns a descriptor and closes it when
 * destroyed or assigned over.
 */
#include "filters/posix_io.h"

#include <cerrno>
#include <unistd.h>

namespace posix_io {

HRESULT ReadAt(int fd, std::uint64_t offset, void* buf, std::size_t len, std::size_t* got) {
  *got = 0;
  auto* p = static_cast<char*>(buf);
  while (*got < len) {
    const ssize_t n = pread(fd, p + *got, len - *got, static_cast<off_t>(offset + *got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return HResultFromErrno(errno);
    }
    if (n == 0) break;  // end of file
    *got += static_cast<std::size_t>(n);
  }
  // Success with fewer bytes than asked means the file ended; the caller must compare got with
  // len.
  return S_OK;
}

HRESULT WriteAll(int fd, const void* buf, std::size_t len) {
  auto* p = static_cast<const char*>(buf);
  while (len > 0) {
    const ssize_t n = write(fd, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes written before the error stay in the file, and the caller is not told how many.
      return HResultFromErrno(errno);
    }
    if (n == 0) return HResultFromErrno(ENOSPC);  // a device that takes nothing more
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return S_OK;
}

HRESULT WriteAllAt(int fd, std::uint64_t offset, const void* buf, std::size_t len) {
  auto* p = static_cast<const char*>(buf);
  while (len > 0) {
    const ssize_t n = pwrite(fd, p, len, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return HResultFromErrno(errno);
    }
    if (n == 0) return HResultFromErrno(ENOSPC);
    p += n;
    offset += static_cast<std::uint64_t>(n);
    len -= static_cast<std::size_t>(n);
  }
  return S_OK;
}

HRESULT Close(int fd) {
  // Linux releases the descriptor even when close fails, so it is never retried (EINTR too).
  if (close(fd) != 0 && errno != EINTR) return HResultFromErrno(errno);
  return S_OK;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // Without this test, assigning an object to itself would close the descriptor it goes on
  // holding.
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  // From here the caller must close the descriptor, as the destructor skips negative values.
  fd_ = -1;
  return fd;
}

}  // namespace posix_io
