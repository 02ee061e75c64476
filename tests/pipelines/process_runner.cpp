/*
 * Forks a child whose output goes to temporary files, waits for it to end, then reads both files
 * back into the result.
 */
#include "process_runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The child's writes move the file offset that this descriptor shares with it, so without the
// rewind the read would start at the end.
std::string ReadAll(int fd) {
  std::string s;
  ::lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

int TempFile() {
  std::string name = (std::filesystem::temp_directory_path() / "sonafex-proc-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}
}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  // Output goes to unlinked files: no pipe can fill up and block the child.
  const int outFd = TempFile();
  const int errFd = TempFile();
  if (outFd < 0 || errFd < 0) return result;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int wstatus = 0;
  // A failed fork or a death by signal leaves status at -1, while a program that execvp cannot
  // start shows as exit code 127.
  if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.out = ReadAll(outFd);
  result.err = ReadAll(errFd);
  ::close(outFd);
  ::close(errFd);
  return result;
}
