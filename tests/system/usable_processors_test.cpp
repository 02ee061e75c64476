// The processor count the layer offers its programs: never more than the affinity mask holds,
// and 1 on one pinned CPU.
#include <gtest/gtest.h>

#include <sched.h>

#include "system/usable_processors.h"

namespace {

TEST(UsableProcessors, CountsTheAffinityMaskAtMost) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  const int count = GetUsableProcessorCount();
  EXPECT_GE(count, 1);
  EXPECT_LE(count, CPU_COUNT(&mine));

  // This thread alone on its first CPU (an affinity is a thread's own), then as it was.
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int pinned = GetUsableProcessorCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(pinned, 1);
}

}  // namespace
