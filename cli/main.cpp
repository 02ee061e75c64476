// sonafex-cli: the codec catalogue and the encoding job from a terminal.
#include <csignal>
#include <cstdio>
#include <string>

#include "batch_runner.h"
#include "catalog_listing.h"
#include "com/combase.h"
#include "command_line.h"
#include "exit_status.h"
#include "media/codec_catalog.h"
#include "media/stop_request.h"
#include "single_job.h"
#include "system/system_registry.h"

namespace {
// 0 when everything written to out reached it, 1 otherwise (a full device, a closed pipe).
int FlushedStatus(std::FILE* out) { return std::fflush(out) == 0 && !std::ferror(out) ? kExitCompleted : kExitFailed; }

int UsageError(const std::string& error) {
  std::fprintf(stderr, "sonafex-cli: %s\n%sTry 'sonafex-cli --help' for the options and examples.\n", error.c_str(),
               UsageSynopsis().c_str());
  return kExitUsage;
}

int Run(const CommandLine& cmd, CStopRequest& stop) {
  CCodecCatalog catalog;  // destroyed before COM is uninitialised
  if (cmd.mode == CommandLine::Mode::kList) {
    if (cmd.json)
      PrintCatalogJson(catalog, stdout);
    else
      PrintCatalogText(catalog, stdout);
    return FlushedStatus(stdout);
  }
  const int status = RunSingleJob(catalog, cmd, stop);
  return FlushedStatus(stdout) == kExitCompleted ? status : std::max(status, kExitFailed);
}
}  // namespace

int main(int argc, char** argv) {
  InstallSystemRegistry();  // the machine's class registrations, before anything else
  CommandLine cmd;
  std::string error;
  if (!ParseCommandLine(argc, argv, &cmd, &error)) return UsageError(error);
  if (cmd.mode == CommandLine::Mode::kHelp) {
    std::fputs(UsageText(), stdout);
    return FlushedStatus(stdout);
  }
  if (cmd.mode == CommandLine::Mode::kVersion) {
    std::printf("sonafex-cli %s\n", SONAFEX_VERSION);
    return FlushedStatus(stdout);
  }

  // A job interrupted from the terminal or by the system ends as an aborted job (its own
  // unfinished file removed, the destination kept). Progress written to a closed pipe fails
  // quietly instead of killing the process: the job goes on to its end.
  if (cmd.mode != CommandLine::Mode::kList) std::signal(SIGPIPE, SIG_IGN);
  CStopRequest stop({SIGINT, SIGTERM, SIGHUP});
  // A batch runs each source in a child process of its own (see batch_runner.h): no COM here.
  if (cmd.mode == CommandLine::Mode::kBatch) return RunBatch(cmd, stop);

  // Not tested: without COM the first call that needs it fails and is reported.
  (void)CoInitialize(nullptr);
  const int status = Run(cmd, stop);
  // The job's status is decided (its file committed or not): a late signal changes nothing.
  stop.IgnoreFromNow();
  CoUninitialize();
  return status;
}
