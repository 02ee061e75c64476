#include "filters/write_behind.h"

#include <fcntl.h>

#include <cerrno>

std::optional<std::pair<std::uint64_t, std::uint64_t>> WriteBehind::NextRange(std::uint64_t started, std::uint64_t end) {
  const std::uint64_t whole = end / kStep * kStep;
  if (whole <= started) return std::nullopt;
  return std::pair{started, whole - started};
}

void WriteBehind::Appended(int fd, std::uint64_t end) {
  if (refused_ || fd < 0) return;
  const auto range = NextRange(started_, end);
  if (!range) return;
  // A failure here is not the file's: the fsync at the end writes what this did not start and
  // reports a write error. EINTR only leaves the range for the next step to take along.
  if (::sync_file_range(fd, static_cast<off_t>(range->first), static_cast<off_t>(range->second), SYNC_FILE_RANGE_WRITE) ==
      0) {
    started_ = range->first + range->second;
  } else if (errno != EINTR) {
    refused_ = true;  // ESPIPE, EINVAL, ENOSYS: not a file that takes the hint
  }
}
