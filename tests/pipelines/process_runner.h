// Runs a program with its arguments (no shell) and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // the exit code, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// argv[0] is looked up in PATH when it has no slash.
ProcessResult RunProcess(const std::vector<std::string>& argv);
