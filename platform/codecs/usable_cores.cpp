/*
 * Works out a core count by combining the CPU affinity mask with the tightest cgroup CPU quota.
 * UsableCoreCount reads two /proc/self files, pairs each mounted CPU hierarchy with this process's
 * path in it, walks that path's folders upwards for quotas, and hands the smallest to CoresFrom.
 * The parsers work on text alone and answer nullopt for what they cannot use, so an unreadable or
 * malformed file counts as no limit rather than an error. Nothing is cached between calls.
 */
#include "codecs/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace usable_cores {
namespace {

// The returned words are views into line, so the text behind it must outlive them. Runs of
// separators yield no empty words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(" \t\n", at);
    if (begin == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t\n", begin), line.size());
    words.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return words;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    // The last line may lack a newline; then end + 1 is past the end, and remove_prefix must not
    // be given more than the size.
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  return lines;
}

std::optional<long long> Number(std::string_view word) {
  long long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be a number that fits: "max" fails at once, "100x" stops before its end,
  // and an overflowing value sets error.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// mountinfo writes a space in a path as \040 (and a tab, a newline, a backslash alike).
std::string Unescape(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && i + 3 < path.size()) {
      const std::string_view digits = path.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        // Three octal digits make one byte: \040 is 0 * 64 + 4 * 8 + 0 = 32, a space.
        out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

// Compares whole items, so "cpu" is found in "cpu,cpuacct" but not in "cpuset".
bool HasWord(std::string_view list, std::string_view word, char separator) {
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(separator), list.size());
    if (list.substr(0, end) == word) return true;
    list.remove_prefix(std::min(list.size(), end + 1));
  }
  return false;
}

// A small file's text; empty when it cannot be read.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  // Streams to the end instead of asking for a size first, since files under /proc report a size
  // of 0.
  text << in.rdbuf();
  return text.str();
}

int AffinityCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // A mask wider than cpu_set_t (more than 1024 CPUs): the machine's count is as good.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

std::optional<double> QuotaFromCpuMax(std::string_view text) {
  const auto words = Words(text);
  if (words.size() != 2) return std::nullopt;
  const auto quota = Number(words[0]), period = Number(words[1]);
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> QuotaFromCfs(std::string_view quota, std::string_view period) {
  const auto q = Words(quota), p = Words(period);
  if (q.size() != 1 || p.size() != 1) return std::nullopt;
  const auto qn = Number(q[0]), pn = Number(p[0]);
  if (!qn || !pn || *qn <= 0 || *pn <= 0) return std::nullopt;
  return static_cast<double>(*qn) / static_cast<double>(*pn);
}

std::vector<CgroupMount> CgroupMounts(std::string_view mountinfo) {
  std::vector<CgroupMount> mounts;
  for (const std::string_view line : Lines(mountinfo)) {
    // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPEROPTIONS
    const auto words = Words(line);
    const auto dash = std::find(words.begin(), words.end(), std::string_view("-"));
    // These bounds make the indexing below valid: six fields stand before the dash, whose optional
    // fields vary in number, and three follow it.
    if (words.size() < 5 || dash == words.end() || words.end() - dash < 4 || dash - words.begin() < 6) continue;
    const std::string_view type = dash[1], options = dash[3];
    const bool v2 = type == "cgroup2";
    if (!v2 && !(type == "cgroup" && HasWord(options, "cpu", ','))) continue;
    mounts.push_back(CgroupMount{Unescape(words[4]), Unescape(words[3]), v2});
  }
  return mounts;
}

std::optional<std::string> CgroupPathOf(std::string_view procSelfCgroup, bool v2) {
  for (const std::string_view line : Lines(procSelfCgroup)) {
    // HIERARCHY-ID:CONTROLLERS:PATH
    const std::size_t first = line.find(':');
    // A missing first colon is passed on as npos; npos + 1 would wrap to 0 and search from the
    // start.
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
    const bool match = v2 ? id == "0" && controllers.empty() : HasWord(controllers, "cpu", ',');
    // Takes all after the second colon, so a path that itself contains colons stays whole.
    if (match) return std::string(line.substr(second + 1));
  }
  return std::nullopt;
}

std::optional<double> QuotaOf(const CgroupMount& mount, std::string_view cgroupPath) {
  // The path is the hierarchy's; below the mount it starts at the mount's root. A cgroup outside
  // the mounted part (another namespace's view) is read from the mount point alone.
  std::string_view below = cgroupPath;
  if (mount.root != "/" && below.substr(0, mount.root.size()) == mount.root)
    below.remove_prefix(mount.root.size());
  else if (mount.root != "/")
    below = {};
  std::string relative(below);
  std::optional<double> least;
  // Limits of parent folders bind too, so each level is read: "/a/b", then "/a", then the empty
  // string, which is the mount point itself and ends the loop.
  for (;;) {
    const std::string folder = mount.mountPoint + relative;
    const std::optional<double> quota =
        mount.v2 ? QuotaFromCpuMax(ReadText(folder + "/cpu.max"))
                 : QuotaFromCfs(ReadText(folder + "/cpu.cfs_quota_us"), ReadText(folder + "/cpu.cfs_period_us"));
    if (quota && (!least || *quota < *least)) least = quota;
    const std::size_t slash = relative.find_last_of('/');
    if (relative.empty() || slash == std::string::npos) break;
    relative.resize(slash);
  }
  return least;
}

int CoresFrom(int affinity, std::optional<double> quota) {
  int cores = std::max(1, affinity);
  if (quota && *quota > 0) {
    // The small subtraction keeps a rounding error just above a whole number from adding a core. A
    // quota of 1.5 gives 2.
    const double up = std::ceil(*quota - 1e-9);
    // Compared as double before the cast, because a huge quota would not fit an int.
    if (up < static_cast<double>(cores)) cores = std::max(1, static_cast<int>(up));
  }
  return cores;
}

}  // namespace usable_cores

int UsableCoreCount() {
  using namespace usable_cores;
  std::optional<double> least;
  const std::string mountinfo = ReadText("/proc/self/mountinfo");
  const std::string cgroups = ReadText("/proc/self/cgroup");
  for (const CgroupMount& mount : CgroupMounts(mountinfo)) {
    const std::optional<std::string> path = CgroupPathOf(cgroups, mount.v2);
    if (!path) continue;
    const std::optional<double> quota = QuotaOf(mount, *path);
    // v1 and v2 hierarchies can be mounted side by side; the tightest one decides.
    if (quota && (!least || *quota < *least)) least = quota;
  }
  return CoresFrom(AffinityCpus(), least);
}
