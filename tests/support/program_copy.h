// A program of the build as another, unprivileged user can start it. The build tree may sit in a
// folder that user cannot enter (a clone under a 0700 home or temporary folder), so the program
// runs from a copy in a world-readable temporary folder of its own. The programs link only
// libraries of the system, so the copy alone is what such a user needs to load.
//
//   static const ProgramCopy cli(SONAFEX_CLI);
//   if (cli.path().empty()) GTEST_SKIP() << cli.reason();
//   RunProcess({cli.path(), ...}, {.uid = 65534});
#pragma once

#include <string>

#include "temp_dir.h"

class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& program);
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  // The copy; empty when no other user could start it, and reason() says why.
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  TempDir dir_;
  std::string path_;
  std::string reason_;
};
