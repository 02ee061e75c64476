#include "batch_plan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "media/audio_file_types.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// The destination for a source at path rel (below the folder given, or its bare name).
std::string DestFor(const fs::path& dir, const fs::path& rel) {
  fs::path dest = dir / rel;
  dest.replace_extension(".wav");
  return dest.string();
}

unsigned long long SizeOf(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  return ec ? 0 : static_cast<unsigned long long>(size);
}

// The audio files of a folder (and below it when recursive), in name order.
bool AddFolder(const fs::path& folder, const CommandLine& cmd, BatchPlan* plan, std::string* error) {
  std::vector<fs::path> found;
  std::error_code ec;
  const auto add = [&](const fs::directory_entry& e) {
    std::error_code fileEc;
    if (e.is_regular_file(fileEc) && HasAudioFileExtension(e.path().filename().string())) found.push_back(e.path());
  };
  if (cmd.recursive) {
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) add(*it);
  } else {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) add(*it);
  }
  if (ec) {
    *error = "cannot read the folder " + folder.string() + ": " + ec.message();
    return false;
  }
  std::sort(found.begin(), found.end());
  for (const fs::path& p : found)
    plan->jobs.push_back({p.string(), DestFor(cmd.outputDir, p.lexically_relative(folder)), SizeOf(p)});
  return true;
}

// A name for comparing paths that need not exist yet: absolute, with the links of the part
// that exists resolved and "." and ".." taken out.
std::string Normal(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return (ec ? fs::absolute(path).lexically_normal() : p).string();
}

// The device and inode of an existing file; false for a name that is nothing yet.
bool IdentityOf(const std::string& path, std::pair<unsigned long long, unsigned long long>* id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  *id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
  return true;
}

// Two jobs writing one file, or a job writing over any job's source (by its name, or by a
// link to it), refused as a whole.
bool CheckPairs(const BatchPlan& plan, std::string* error) {
  std::map<std::string, std::size_t> byDest, bySourceName;
  std::map<std::pair<unsigned long long, unsigned long long>, std::size_t> bySourceFile;
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    const auto [it, added] = byDest.emplace(Normal(plan.jobs[i].dest), i);
    if (!added) {
      *error = plan.jobs[it->second].source + " and " + plan.jobs[i].source + " would both be written to " +
               plan.jobs[i].dest + "; nothing was converted";
      return false;
    }
    bySourceName.emplace(Normal(plan.jobs[i].source), i);
    std::pair<unsigned long long, unsigned long long> id;
    if (IdentityOf(plan.jobs[i].source, &id)) bySourceFile.emplace(id, i);
  }
  for (const auto& [dest, writer] : byDest) {
    auto reader = bySourceName.find(dest);
    std::size_t readerIndex = reader != bySourceName.end() ? reader->second : plan.jobs.size();
    std::pair<unsigned long long, unsigned long long> id;
    if (readerIndex == plan.jobs.size() && IdentityOf(dest, &id) && bySourceFile.count(id) != 0)
      readerIndex = bySourceFile[id];
    if (readerIndex == plan.jobs.size()) continue;
    *error = plan.jobs[writer].source + " would be written to " + plan.jobs[writer].dest + ", which is the source " +
             plan.jobs[readerIndex].source + "; nothing was converted";
    return false;
  }
  return true;
}
}  // namespace

bool PlanBatch(const CommandLine& cmd, BatchPlan* plan, std::string* error) {
  plan->jobs.clear();
  for (const std::string& source : cmd.sources) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
      if (!AddFolder(source, cmd, plan, error)) return false;
    } else {
      // A file, or a name that is nothing yet: its job says what is wrong with it.
      plan->jobs.push_back({source, DestFor(cmd.outputDir, fs::path(source).filename()), SizeOf(source)});
    }
  }
  if (plan->jobs.empty()) {
    *error = "no audio file found in the sources given";
    return false;
  }
  return CheckPairs(*plan, error);
}
