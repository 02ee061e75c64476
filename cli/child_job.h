// A child sonafex-cli running one conversion of a batch, its standard output and error read
// through pipes, line by line.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class ChildJob {
 public:
  ChildJob() = default;
  ~ChildJob();
  ChildJob(const ChildJob&) = delete;
  ChildJob& operator=(const ChildJob&) = delete;

  // Starts program with argv (argv[0] included); false with *error when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& argv, std::string* error);

  // The descriptors still open for reading (0, 1 or 2 of them).
  std::vector<int> OpenFds() const;
  // Reads what fd has; whole lines go to *lines, prefixed by nothing. At end of file the
  // descriptor is closed and a last unfinished line is given too.
  void Read(int fd, std::vector<std::string>* outLines, std::vector<std::string>* errLines);
  bool Finished() const { return out_ < 0 && err_ < 0; }
  // Once Finished: waits for the child; its exit status, or 128 + N when signal N ended it.
  int Wait();
  void Signal(int sig) const;

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string outPart_, errPart_;
};
