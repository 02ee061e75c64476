// How many cores this process may keep busy at once: the CPUs of its affinity mask (taskset, a
// container's cpuset), and no more than its cgroup's CPU quota (cgroup v2 `cpu.max`, or v1
// `cpu.cfs_quota_us` over `cpu.cfs_period_us`, of its own cgroup and of every one above it),
// rounded up; at least 1. std::thread::hardware_concurrency() counts the machine's online CPUs
// instead, which a pinned or throttled process cannot use.
//
//   const int cores = UsableCoreCount();   // 1 under `taskset -c 0`, 2 under cpu.max "150000 100000"
//
// A plain function of the codecs library that sizes every worker pool; read again at each call
// (an affinity can change while the program runs), cheap enough for each encode's start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

[[nodiscard]] int UsableCoreCount();

// The steps of UsableCoreCount, each on text or a folder given to it, for tests.
namespace usable_cores {

// cgroup v2 `cpu.max`: "QUOTA PERIOD" in microseconds -> QUOTA / PERIOD cores; "max PERIOD"
// (no limit), a malformed line or a quota or period that is not positive -> none.
[[nodiscard]] std::optional<double> QuotaFromCpuMax(std::string_view text);
// cgroup v1: cpu.cfs_quota_us ("-1": no limit) over cpu.cfs_period_us.
[[nodiscard]] std::optional<double> QuotaFromCfs(std::string_view quota, std::string_view period);

// A mounted cgroup hierarchy that can limit the CPU: the unified one (v2) or a v1 one with the
// cpu controller. root is the hierarchy's folder that is mounted at mountPoint.
struct CgroupMount {
  std::string mountPoint;
  std::string root;
  bool v2 = false;
};
// From the text of /proc/self/mountinfo.
[[nodiscard]] std::vector<CgroupMount> CgroupMounts(std::string_view mountinfo);
// The process's cgroup in that hierarchy, from the text of /proc/self/cgroup: the "0::PATH"
// line for v2, the line whose controllers include "cpu" for v1.
[[nodiscard]] std::optional<std::string> CgroupPathOf(std::string_view procSelfCgroup, bool v2);
// The smallest quota from the cgroup up to the mount's root, read from the files under the
// mount point; none when no folder on the way sets one.
[[nodiscard]] std::optional<double> QuotaOf(const CgroupMount& mount, std::string_view cgroupPath);
// affinity CPUs, fewer if the quota says so (rounded up), at least 1.
[[nodiscard]] int CoresFrom(int affinity, std::optional<double> quota);

}  // namespace usable_cores
