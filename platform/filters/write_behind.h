// WriteBehind: starts the disk's write-back of a file being appended to, a few MiB at a time,
// while the job still runs, so that the fsync at its end finds little left to write (without
// it, that fsync waited with no CPU in use for most of a 100 MB file's write-back).
//
//   WriteBehind behind;                 // per file
//   ... append; behind.Appended(fd, bytesAppendedSoFar);
//
// Only a hint to the kernel (sync_file_range with SYNC_FILE_RANGE_WRITE: starts the writes and
// does not wait for them, nor flush the metadata): durability still comes from the fsync before
// the rename, which reports any write error. A descriptor that does not take the hint (a device,
// a file system without it) is not asked again.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

class WriteBehind {
 public:
  static constexpr std::uint64_t kStep = 4u << 20;

  // The range [first, first + second) to start writing back once the file's appended part ends
  // at end, when started bytes are already under way: whole steps only, none if less than one.
  [[nodiscard]] static std::optional<std::pair<std::uint64_t, std::uint64_t>> NextRange(std::uint64_t started,
                                                                                        std::uint64_t end);

  // A new file: nothing started.
  void Reset() {
    started_ = 0;
    refused_ = false;
  }
  void Appended(int fd, std::uint64_t end);
  std::uint64_t Started() const { return started_; }

 private:
  std::uint64_t started_ = 0;
  bool refused_ = false;
};
