/*
 * Runs a child with its output sent to two unlinked temporary files, waits for it, then reads the
 * files back. RunProcess does the work; RunShell hands it a command line through sh, and RunTool
 * reduces that to success and standard output. A run that cannot start leaves status at -1, or at
 * 126 or 127 when the child fails before its program begins.
 */
#include "process_runner.h"

#include <cerrno>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The child's writes move the file offset it shares with this descriptor, so reading must first go
// back to the start.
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
  // The unlinked file lives on until its last descriptor is closed, so nothing is left to delete.
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

namespace {

// Waits for the child to exit, at most seconds (no limit when seconds <= 0); true (and its
// status) when it did. A pidfd lets poll wait with a limit and no signal handler; without one,
// the exit is polled.
bool WaitForExit(pid_t pid, int seconds, int* wstatus) {
  if (seconds <= 0) {
    pid_t waited;
    do {
      waited = ::waitpid(pid, wstatus, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid;
  }
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, seconds * 1000);
    } while (rc < 0 && errno == EINTR);
    ::close(pidfd);
    // poll only reports the exit; waitpid fetches the status and reaps the child.
    return rc > 0 && ::waitpid(pid, wstatus, 0) == pid;
  }
  // A hundred tries of 10 ms for each second: a limit of 2 gives 200 tries.
  for (int i = 0; i < seconds * 100; ++i) {
    if (::waitpid(pid, wstatus, WNOHANG) == pid) return true;
    ::usleep(10000);
  }
  // The child is still running and unreaped here; RunProcess kills it and waits for it.
  return false;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  const int outFd = TempFile();
  const int errFd = TempFile();
  if (outFd < 0 || errFd < 0 || argv.empty()) {
    if (outFd >= 0) ::close(outFd);
    if (errFd >= 0) ::close(errFd);
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    if (options.uid >= 0) {
      const gid_t gid = static_cast<gid_t>(options.uid);
      // The user must change last: after setuid the child would lack the privilege to change its
      // groups. Going on after a failure would run the program with the wrong rights.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(static_cast<uid_t>(options.uid)) != 0)
        ::_exit(126);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid > 0) {
    int wstatus = 0;
    if (WaitForExit(pid, options.seconds, &wstatus)) {
      // A child ended by a signal has no exit code, so status stays -1.
      if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    } else if (options.seconds > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      result.timedOut = true;
    }
  }
  result.out = ReadAll(outFd);
  result.err = ReadAll(errFd);
  ::close(outFd);
  ::close(errFd);
  return result;
}

ProcessResult RunShell(const std::string& command, const ProcessOptions& options) {
  return RunProcess({"/bin/sh", "-c", command}, options);
}

bool RunTool(const std::string& command, std::string* out) {
  ProcessResult r = RunShell(command);
  if (out) *out = std::move(r.out);
  return r.status == 0;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // A quote closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
