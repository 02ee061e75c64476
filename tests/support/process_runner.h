// Runs a program with its arguments (no shell) and collects its exit status and output,
// optionally with a time limit: a child still running at the limit is killed, so a hang shows
// as timedOut instead of a stuck test.
//
//   const ProcessResult r = RunProcess({"ffprobe", "-v", "error", path});
//   const ProcessResult t = RunProcess({cli, source, dest}, {.seconds = 60});
//   ASSERT_TRUE(RunTool("sox -n " + ShellQuote(wav) + " synth 1 sine 440"));
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;        // the exit code, or -1 when it did not exit normally
  bool timedOut = false;  // killed at the limit
  std::string out;
  std::string err;
};

struct ProcessOptions {
  int seconds = 0;  // > 0: the child is killed when it runs longer; 0: no limit
  int uid = -1;     // >= 0: the child drops to this user (and group) before exec
};

// argv[0] is looked up in PATH when it has no slash.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// The same for a command line of the shell (sh -c), for pipes and redirections.
ProcessResult RunShell(const std::string& command, const ProcessOptions& options = {});

// A tool's run by the shell: true when it exited with 0; its standard output in out.
bool RunTool(const std::string& command, std::string* out = nullptr);

// The text quoted for the shell, as one word.
std::string ShellQuote(const std::string& s);

// A child's output goes to an unlinked temporary file (no pipe can fill up and block it): the
// file's descriptor, -1 when none could be made; and all that such a file holds.
int TempFile();
std::string ReadAll(int fd);
