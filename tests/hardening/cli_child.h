// A sonafex-cli job that a test watches while it runs: it learns when the job has opened its
// new file, can send the job signals or close the pipe of its standard error, and then waits
// for the job's end within a time limit (a child still running then is killed).
//
//   CliChild job({SONAFEX_CLI, source, dest, "--codec", "0", "--format", "0"});
//   if (job.WaitForNewFile(folder)) job.Signal(SIGTERM);
//   const ProcessResult r = job.Wait();  // r.status, job.TermSignal()
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "process_runner.h"

class CliChild {
 public:
  enum class Stderr {
    kFile,  // collected, and returned by Wait
    kPipe,  // a pipe: ReadFirstLineAndClose reads from it, as `2>&1 | head -1` would
  };
  explicit CliChild(const std::vector<std::string>& argv, Stderr err = Stderr::kFile);
  ~CliChild();
  CliChild(const CliChild&) = delete;
  CliChild& operator=(const CliChild&) = delete;

  pid_t pid() const { return pid_; }
  // True once the child holds a file open for writing inside folder; false when it ended
  // before that, or after seconds.
  bool WaitForNewFile(const std::string& folder, int seconds = 30);
  // kPipe only: the first line the child writes on standard error (without its newline);
  // the pipe's reading end is closed afterwards, so the child's next write finds no reader.
  std::string ReadFirstLineAndClose();
  void Signal(int sig);
  // Waits for the end. status is the exit code, or -1 after a signal (see TermSignal).
  ProcessResult Wait(int seconds = 60);
  int TermSignal() const { return termSignal_; }

 private:
  pid_t pid_ = -1;
  int errFd_ = -1;  // the collected file, or the pipe's reading end
  Stderr errMode_;
  bool reaped_ = false;
  int termSignal_ = 0;
};
