// Runs the built sonafex-cli on one job with a time limit, and the checks every failing job
// must pass: it ended in time, exited with 1, said so in exactly one message line and never
// wrote "Complete".
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "program_copy.h"

inline constexpr int kJobSeconds = 60;

// sonafex-cli as another user can start it: a copy outside the build tree, made once.
inline const ProgramCopy& CliForOtherUsers() {
  static const ProgramCopy copy(SONAFEX_CLI);
  return copy;
}

// uid >= 0: the job runs as that user, from CliForOtherUsers() (which the test checks first).
inline ProcessResult RunCli(const std::string& source, const std::string& dest, const std::string& codec = "0",
                            const std::string& format = "0", int uid = -1) {
  const std::string program = uid >= 0 ? CliForOtherUsers().path() : std::string(SONAFEX_CLI);
  return RunProcess({program, source, dest, "--codec", codec, "--format", format}, {kJobSeconds, uid});
}

// The lines of err that are messages of sonafex-cli ("sonafex-cli: ..."), without the prefix.
inline std::vector<std::string> CliMessages(const std::string& err) {
  static const std::string kPrefix = "sonafex-cli: ";
  std::vector<std::string> messages;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(kPrefix, 0) == 0) messages.push_back(line.substr(kPrefix.size()));
  return messages;
}

// The one message of a failed job ("" when there was not exactly one, after a test failure).
inline std::string ExpectOneFailure(const ProcessResult& r) {
  EXPECT_FALSE(r.timedOut) << "the job did not end in time";
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> messages = CliMessages(r.err);
  EXPECT_EQ(messages.size(), 1u) << r.err;
  EXPECT_EQ(r.err.find("Complete"), std::string::npos) << r.err;
  return messages.size() == 1 ? messages[0] : std::string();
}

inline void ExpectCompleted(const ProcessResult& r) {
  EXPECT_FALSE(r.timedOut) << "the job did not end in time";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(CliMessages(r.err).empty()) << r.err;
  EXPECT_NE(r.err.find("Complete\n"), std::string::npos) << r.err;
}
