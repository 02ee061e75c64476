#include "batch_runner.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <poll.h>
#include <unistd.h>

#include "batch_plan.h"
#include "batch_progress.h"
#include "catalog_selection.h"
#include "child_job.h"
#include "codec_names.h"
#include "com/combase.h"
#include "exit_status.h"
#include "format_choice.h"
#include "job_report.h"
#include "media/codec_catalog.h"
#include "system/usable_processors.h"

namespace {
constexpr int kMaxJobs = 1024;
constexpr int kPollMilliseconds = 200;
constexpr int kCoresPerParallelJob = 4;  // a segment-parallel encode keeps about this many busy

// The codec's index and how many jobs fill the machine with it; false with *error for a codec,
// format or -j that cannot be: one usage error instead of one per source.
bool CheckCodec(const CommandLine& cmd, int* codec, int* jobs, std::string* error) {
  (void)CoInitialize(nullptr);
  bool ok = false;
  {
    CCodecCatalog catalog;
    FormatRequest request;
    int format = -1;
    ok = ResolveCodec(catalog, cmd.codec, codec, error) &&
         (cmd.format.empty() ? ParseFormatRequest(cmd, &request, error)
                             : ResolveFormat(*catalog.GetAt(*codec), cmd.format, &format, error));
    if (ok) {
      const int cores = GetUsableProcessorCount();
      const int per = NamesForCodec(static_cast<LPCSTR>(catalog.GetAt(*codec)->m_strName)).coresPerJob;
      *jobs = per == 1 ? cores : std::max(2, cores / kCoresPerParallelJob);
    }
  }
  CoUninitialize();
  if (!ok || cmd.jobs.empty()) return ok;
  char* end = nullptr;
  const long n = std::strtol(cmd.jobs.c_str(), &end, 10);
  if (end == cmd.jobs.c_str() || *end != '\0' || n < 1 || n > kMaxJobs) {
    *error = "-j \"" + cmd.jobs + "\" is not a number of jobs from 1 to " + std::to_string(kMaxJobs);
    return false;
  }
  *jobs = static_cast<int>(n);
  return true;
}

// The single-job form for one source, with the options that choose its format.
std::vector<std::string> ChildArguments(const std::string& self, const CommandLine& cmd, int codec,
                                        const PlannedJob& job) {
  std::vector<std::string> argv = {self, "--json", "--codec", std::to_string(codec)};
  const std::pair<const char*, const std::string*> options[] = {
      {"--format", &cmd.format}, {"--bitrate", &cmd.bitrate}, {"--rate", &cmd.rate}, {"--channels", &cmd.channels}};
  for (const auto& [name, value] : options)
    if (!value->empty()) argv.insert(argv.end(), {name, *value});
  if (cmd.noClobber) argv.push_back("-n");
  argv.insert(argv.end(), {"--", job.source, job.dest});
  return argv;
}

// The "status" of a --json line; "" when the line is not one.
std::string StatusOf(const std::string& json) {
  static const std::string kKey = "\"status\":\"";
  const std::size_t at = json.find(kKey);
  if (json.rfind("{\"source\":", 0) != 0 || at == std::string::npos) return "";
  const std::size_t end = json.find('"', at + kKey.size());
  return end == std::string::npos ? "" : json.substr(at + kKey.size(), end - at - kKey.size());
}

struct Running {
  std::size_t job;
  std::unique_ptr<ChildJob> child;
  std::string json;     // the child's --json line
  std::string message;  // its last "sonafex-cli: " line, without the prefix
};

// The batch while it runs: the jobs started in plan order, at most `width` at once.
class BatchRun {
 public:
  BatchRun(const CommandLine& cmd, const BatchPlan& plan, int codec, int width, CStopRequest& stop)
      : cmd_(cmd),
        plan_(plan),
        codec_(codec),
        width_(static_cast<std::size_t>(width)),
        stop_(stop),
        progress_(stderr, Weights(plan), cmd.quiet) {}

  int Run() {
    while ((!stopped_ && next_ < plan_.jobs.size()) || !running_.empty()) {
      if (stop_.Signal() != 0) StopAll();
      while (!stopped_ && running_.size() < width_ && next_ < plan_.jobs.size()) StartNext();
      Pump();
    }
    // Every job has ended: a signal from now on changes no file and no status.
    stop_.IgnoreFromNow();
    progress_.Finish();
    if (stopped_) return kExitSignalBase + stop_.Signal();
    return failed_ ? kExitFailed : kExitCompleted;
  }

 private:
  // The largest sources start first, so that the batch does not end on one long job alone.
  static std::vector<std::size_t> LargestFirst(const BatchPlan& plan) {
    std::vector<std::size_t> order(plan.jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return plan.jobs[a].sourceBytes > plan.jobs[b].sourceBytes; });
    return order;
  }

  static std::vector<unsigned long long> Weights(const BatchPlan& plan) {
    std::vector<unsigned long long> w;
    for (const PlannedJob& j : plan.jobs) w.push_back(j.sourceBytes);
    return w;
  }

  void StartNext() {
    const std::size_t i = order_[next_++];
    const PlannedJob& job = plan_.jobs[i];
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(job.dest).parent_path(), ec);
    Running r{i, std::make_unique<ChildJob>(), "", ""};
    std::string error;
    if (!r.child->Start("/proc/self/exe", ChildArguments("sonafex-cli", cmd_, codec_, job), &error)) {
      r.message = "cannot start a job: " + error;
      Report(r, "failed");
      return;
    }
    running_.push_back(std::move(r));
  }

  // One wait for output of the running children, then every line read and every end taken.
  void Pump() {
    std::vector<pollfd> fds;
    std::vector<std::size_t> owner;
    for (std::size_t k = 0; k < running_.size(); ++k)
      for (int fd : running_[k].child->OpenFds()) fds.push_back({fd, POLLIN, 0}), owner.push_back(k);
    if (::poll(fds.data(), fds.size(), kPollMilliseconds) > 0) {
      for (std::size_t f = 0; f < fds.size(); ++f)
        if (fds[f].revents != 0) Take(running_[owner[f]], fds[f].fd);
    }
    for (std::size_t k = 0; k < running_.size();) {
      if (!running_[k].child->Finished()) {
        ++k;
        continue;
      }
      End(running_[k]);
      running_.erase(running_.begin() + static_cast<long>(k));
    }
  }

  void Take(Running& r, int fd) {
    std::vector<std::string> out, err;
    r.child->Read(fd, &out, &err);
    for (const std::string& line : out)
      if (!StatusOf(line).empty()) r.json = line;
    static const std::string kPrefix = "sonafex-cli: ";
    for (const std::string& line : err) {
      if (line.rfind(kPrefix, 0) == 0)
        r.message = line.substr(kPrefix.size());
      else if (line.rfind("warning: ", 0) == 0 && !cmd_.quiet)
        progress_.Line("sonafex-cli: " + plan_.jobs[r.job].source + ": " + line);
      else
        progress_.Title(r.job, line);
    }
  }

  void End(Running& r) {
    const int status = r.child->Wait();
    std::string result = StatusOf(r.json);
    if (result.empty()) {
      result = "failed";
      if (r.message.empty()) r.message = "the job ended with status " + std::to_string(status);
    }
    Report(r, result);
  }

  void Report(const Running& r, const std::string& result) {
    const PlannedJob& job = plan_.jobs[r.job];
    if (result == "failed") failed_ = true;
    progress_.Ended(r.job, job.source, job.dest, result, r.message);
    if (!cmd_.json) return;
    if (r.json.empty()) {
      JobReport report;
      report.source = job.source;
      report.destination = job.dest;
      report.message = r.message;
      std::fputs(JobReportJson(report).c_str(), stdout);
    } else {
      std::fputs((r.json + "\n").c_str(), stdout);
    }
    std::fflush(stdout);
  }

  // A stop: no new job, and the running ones asked to end as aborted jobs.
  void StopAll() {
    if (stopped_) return;
    stopped_ = true;
    for (const Running& r : running_) r.child->Signal(SIGTERM);
  }

  const CommandLine& cmd_;
  const BatchPlan& plan_;
  const int codec_;
  const std::size_t width_;
  CStopRequest& stop_;
  BatchProgress progress_;
  std::vector<Running> running_;
  std::vector<std::size_t> order_ = LargestFirst(plan_);
  std::size_t next_ = 0;
  bool failed_ = false;
  bool stopped_ = false;
};
}  // namespace

int RunBatch(const CommandLine& cmd, CStopRequest& stop) {
  int codec = -1, jobs = 1;
  std::string error;
  BatchPlan plan;
  if (!CheckCodec(cmd, &codec, &jobs, &error) || !PlanBatch(cmd, &plan, &error)) {
    std::fprintf(stderr, "sonafex-cli: %s\n", error.c_str());
    return kExitUsage;
  }
  jobs = std::min(jobs, static_cast<int>(plan.jobs.size()));
  return BatchRun(cmd, plan, codec, jobs, stop).Run();
}
