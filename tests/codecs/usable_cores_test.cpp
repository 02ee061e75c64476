// The cores an encode may use: the cgroup quota parsers over the kernel's texts, a quota read
// from a cgroup folder tree and its parents, and a process pinned to one CPU, whose parallel
// entries encode serially (the serial encode's bytes, no worker thread).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "codecs/usable_cores.h"
#include "parallel_support.h"
#include "temp_dir.h"

namespace {

using namespace usable_cores;

struct QuotaCase {
  const char* text;
  std::optional<double> cores;
};

TEST(UsableCores, ReadsCgroupV2CpuMax) {
  const QuotaCase cases[] = {
      {"max 100000\n", std::nullopt}, {"150000 100000\n", 1.5},     {"50000 100000", 0.5},
      {"800000 100000\n", 8.0},       {"100000 100000", 1.0},       {"", std::nullopt},
      {"max", std::nullopt},          {"0 100000", std::nullopt},   {"-5 100000", std::nullopt},
      {"100000 0", std::nullopt},     {"12x 100000", std::nullopt}, {"1 2 3", std::nullopt},
  };
  for (const QuotaCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QuotaFromCpuMax(c.text), c.cores);
  }
}

TEST(UsableCores, ReadsCgroupV1CfsQuota) {
  EXPECT_EQ(QuotaFromCfs("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(QuotaFromCfs("250000\n", "100000\n"), 2.5);
  EXPECT_EQ(QuotaFromCfs("50000", "100000"), 0.5);
  EXPECT_EQ(QuotaFromCfs("", "100000"), std::nullopt);
  EXPECT_EQ(QuotaFromCfs("50000", "0"), std::nullopt);
}

TEST(UsableCores, TakesTheSmallerOfAffinityAndQuotaRoundedUp) {
  struct Case {
    int affinity;
    std::optional<double> quota;
    int cores;
  } const cases[] = {
      {15, std::nullopt, 15}, {15, 8.0, 8},         {15, 1.5, 2}, {15, 0.5, 1}, {15, 0.01, 1}, {1, 8.0, 1},
      {4, 16.0, 4},           {0, std::nullopt, 1}, {8, 7.2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.affinity << " CPUs, quota " << c.quota.value_or(-1));
    EXPECT_EQ(CoresFrom(c.affinity, c.quota), c.cores);
  }
}

TEST(UsableCores, FindsTheCpuHierarchiesAndTheProcessesCgroup) {
  const std::string mountinfo =
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "30 25 0:26 / /sys/fs/cgroup/unified rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n"
      "31 25 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:10 - cgroup cgroup rw,cpu,cpuacct\n"
      "32 25 0:28 / /sys/fs/cgroup/cpuset rw,nosuid shared:11 - cgroup cgroup rw,cpuset\n"
      "33 25 0:29 /kube/pod1 /sys/fs/cgroup/my\\040cpu rw - cgroup cgroup rw,cpu\n";
  const auto mounts = CgroupMounts(mountinfo);
  ASSERT_EQ(mounts.size(), 3u) << "cpuset and proc are not CPU quotas";
  EXPECT_EQ(mounts[0].mountPoint, "/sys/fs/cgroup/unified");
  EXPECT_TRUE(mounts[0].v2);
  EXPECT_EQ(mounts[1].mountPoint, "/sys/fs/cgroup/cpu,cpuacct");
  EXPECT_FALSE(mounts[1].v2);
  EXPECT_EQ(mounts[2].mountPoint, "/sys/fs/cgroup/my cpu");
  EXPECT_EQ(mounts[2].root, "/kube/pod1");

  const std::string cgroup = "12:cpuset:/\n4:cpu,cpuacct:/user.slice/job\n0::/user.slice/job.scope\n";
  EXPECT_EQ(CgroupPathOf(cgroup, true), "/user.slice/job.scope");
  EXPECT_EQ(CgroupPathOf(cgroup, false), "/user.slice/job");
  EXPECT_EQ(CgroupPathOf("4:cpuacct:/x\n", false), std::nullopt);
  EXPECT_EQ(CgroupPathOf("", true), std::nullopt);
}

// A hierarchy in a temporary folder: the least quota on the way up counts.
TEST(UsableCores, TakesTheLeastQuotaOfTheCgroupAndItsParents) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_EQ(mkdir(dir.File("a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("a/b").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("a/b/c").c_str(), 0700), 0);
  dir.Write("cpu.max", "max 100000\n");
  dir.Write("a/cpu.max", "300000 100000\n");
  dir.Write("a/b/cpu.max", "max 100000\n");
  const CgroupMount v2{dir.path(), "/", true};
  EXPECT_EQ(QuotaOf(v2, "/a/b/c"), 3.0) << "a's limit holds for everything under it";
  EXPECT_EQ(QuotaOf(v2, "/"), std::nullopt);
  dir.Write("a/b/c/cpu.max", "150000 100000\n");
  EXPECT_EQ(QuotaOf(v2, "/a/b/c"), 1.5);

  // v1, mounted from the hierarchy's /a: the process's /a/b is the mount's /b.
  ASSERT_EQ(mkdir(dir.File("b").c_str(), 0700), 0);
  dir.Write("b/cpu.cfs_quota_us", "200000\n");
  dir.Write("b/cpu.cfs_period_us", "100000\n");
  const CgroupMount v1{dir.path(), "/a", false};
  EXPECT_EQ(QuotaOf(v1, "/a/b"), 2.0);
}

// A segment-parallel entry in a process pinned to one CPU (as `taskset -c 0` runs it): one core,
// so the serial path: the serial encode's bytes and no worker thread. Unpinned, the same encode
// is cut into segments wherever the process has two cores or more.
TEST(UsableCores, APinnedProcessEncodesEveryParallelEntrySerially) {
  struct Case {
    const char* name;
    int codec, format;
  } const cases[] = {{"MP2", 8, 14}, {"AC-3", 11, 3}, {"AAC all cores", 14, 6}, {"IMA ADPCM", 1, 7}};
  const ParallelTuning cut{.serialBelowMilliseconds = 2000};
  const ParallelTuning serial{.maxWorkers = 1};
  const std::vector<std::int16_t> music = MusicLike(12, 44100, 2);
  const bool manyCores = UsableCoreCount() >= 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CodecDescriptor& codec = CodecTable()[c.codec];
    const FormatDescriptor& format = codec.formats[c.format];
    if (manyCores) {
      EXPECT_TRUE(partest::EncodeWith(codec, format, music, 2, 44100, cut).inSegments);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      cpu_set_t mine, one;
      CPU_ZERO(&one);
      if (sched_getaffinity(0, sizeof mine, &mine) != 0) _exit(10);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
          CPU_SET(cpu, &one);
          break;
        }
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(11);
      if (UsableCoreCount() != 1) _exit(12);
      const int threads = partest::TasksListed();
      const partest::Encoded s = partest::EncodeWith(codec, format, music, 2, 44100, serial);
      const partest::Encoded p = partest::EncodeWith(codec, format, music, 2, 44100, cut);
      if (FAILED(s.result) || FAILED(p.result)) _exit(13);
      if (p.inSegments) _exit(14);
      if (p.bytes != s.bytes || p.frames != s.frames) _exit(15);
      if (partest::TasksListed() != threads) _exit(16);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 12: more than one core counted; 14: cut into segments; 15: other bytes; 16: a thread started.
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
