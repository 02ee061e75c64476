// The File Writer's write-behind: which ranges it starts writing back as the file grows, on a
// file (the kernel takes them) and on a pipe (which refuses the hint).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filters/write_behind.h"
#include "temp_dir.h"

namespace {

// Checks WriteBehind in two layers: NextRange as pure arithmetic on offsets, then Appended on open
// descriptors. NextRange rounds the appended end down to a whole step and yields nothing when that
// is not past what has started. Appended gets the total length so far, not the size of the last
// write, and Started shows how far write-back has been requested.
constexpr std::uint64_t kStep = WriteBehind::kStep;

TEST(WriteBehind, StartsWholeStepsOfTheAppendedPart) {
  struct Case {
    std::uint64_t started, end;
    bool any;
    std::uint64_t from, length;
  } const cases[] = {
      {0, 0, false, 0, 0},
      {0, kStep - 1, false, 0, 0},
      {0, kStep, true, 0, kStep},
      {0, 3 * kStep + 5, true, 0, 3 * kStep},
      {kStep, 2 * kStep - 1, false, 0, 0},
      {kStep, 2 * kStep, true, kStep, kStep},
      {2 * kStep, 2 * kStep, false, 0, 0},
      {2 * kStep, kStep, false, 0, 0},  // a header rewritten at the start changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.started << " started, " << c.end << " appended");
    const auto range = WriteBehind::NextRange(c.started, c.end);
    // This stops the test on a mismatch, because the checks below dereference the range.
    ASSERT_EQ(range.has_value(), c.any);
    if (c.any) {
      EXPECT_EQ(range->first, c.from);
      EXPECT_EQ(range->second, c.length);
    }
  }
}

TEST(WriteBehind, AFileTakesTheHintAndAPipeStartsNothing) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const int fd = ::open(dir.File("out.wav").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  // A block is one and a half steps. The first write ends at 1.5 steps, so one step starts; the
  // second ends at 3, so the remaining two start together.
  const std::vector<char> block(kStep + kStep / 2, 'x');
  WriteBehind behind;
  ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  behind.Appended(fd, block.size());
  EXPECT_EQ(behind.Started(), kStep);
  ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  behind.Appended(fd, 2 * block.size());
  EXPECT_EQ(behind.Started(), 3 * kStep);
  EXPECT_EQ(::fsync(fd), 0);
  ::close(fd);

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  WriteBehind onPipe;
  // Nothing is written to the pipe; only the lengths are reported.
  onPipe.Appended(pipeFds[1], 2 * kStep);
  EXPECT_EQ(onPipe.Started(), 0u);
  onPipe.Appended(pipeFds[1], 4 * kStep);
  EXPECT_EQ(onPipe.Started(), 0u);
  onPipe.Reset();
  EXPECT_EQ(onPipe.Started(), 0u);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
