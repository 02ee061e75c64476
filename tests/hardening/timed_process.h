// Runs a program (no shell) with a time limit, and collects its exit status and output. A child
// still running at the limit is killed: a hang shows as timedOut instead of a stuck test.
#pragma once

#include <string>
#include <vector>

struct TimedResult {
  int status = -1;        // the exit code, or -1 when it did not exit normally
  bool timedOut = false;  // killed at the limit
  std::string out;
  std::string err;
};

struct TimedOptions {
  int seconds = 60;
  int uid = -1;  // >= 0: the child drops to this user (and group) before exec
};

TimedResult RunTimed(const std::vector<std::string>& argv, const TimedOptions& options = {});

// The lines of err that are messages of sonafex-cli ("sonafex-cli: ..."), without the prefix.
std::vector<std::string> CliMessages(const std::string& err);
