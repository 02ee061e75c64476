/*
 * Forks and runs one command with its standard error going to a temporary file or a pipe, then
 * follows it by polling: /proc shows which files it holds open, and waitpid shows its end. The
 * process id and the error descriptor are shared by the methods. Wait reaps the child and must
 * come last, since signals are no longer sent after it; the destructor kills and reaps a child
 * that was never waited for.
 */
#include "cli_child.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether the descriptor's open flags (from /proc/PID/fdinfo/N) allow writing.
bool OpenForWriting(pid_t pid, const std::string& fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
  std::string key;
  while (info >> key) {
    if (key == "flags:") {
      std::string octal;
      info >> octal;
      // The field is octal and the access mode is its lowest two bits: 0100001 gives 1, O_WRONLY,
      // which counts as writing.
      return (std::strtol(octal.c_str(), nullptr, 8) & O_ACCMODE) != O_RDONLY;
    }
  }
  return false;
}

}  // namespace

CliChild::CliChild(const std::vector<std::string>& argv, Stderr err) : errMode_(err) {
  int childErr = -1;
  if (err == Stderr::kFile) {
    errFd_ = TempFile();
    childErr = errFd_;
  } else {
    int fds[2];
    // Close-on-exec keeps the reading end out of the child's program, so closing it here really
    // leaves the pipe without a reader; dup2 clears the flag on the child's descriptor 2.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      errFd_ = fds[0];
      childErr = fds[1];
    }
  }
  if (errFd_ < 0 || argv.empty()) return;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    // The default dispositions, whatever the test runner set.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
    // A blocked signal mask survives exec, just as ignored signals do, and would keep a test's
    // SIGTERM from arriving.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(childErr, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // With this copy open, a read would never see the end of the pipe after the child exits.
  if (err == Stderr::kPipe) ::close(childErr);
}

CliChild::~CliChild() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (errFd_ >= 0) ::close(errFd_);
}

bool CliChild::WaitForNewFile(const std::string& folder, int seconds) {
  if (pid_ <= 0) return false;
  char real[PATH_MAX];
  // Links in /proc hold resolved paths, so the folder is resolved too; the final slash keeps
  // /tmp/a from matching /tmp/ab.
  const std::string prefix = std::string(::realpath(folder.c_str(), real) ? real : folder.c_str()) + "/";
  const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
      return false;  // ended (and left for Wait to reap)
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code linkEc;
      const std::string to = std::filesystem::read_symlink(entry.path(), linkEc).string();
      if (!linkEc && to.rfind(prefix, 0) == 0 && OpenForWriting(pid_, entry.path().filename())) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::string CliChild::ReadFirstLineAndClose() {
  std::string line;
  char c;
  while (errMode_ == Stderr::kPipe && errFd_ >= 0) {
    const ssize_t n = ::read(errFd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  if (errMode_ == Stderr::kPipe && errFd_ >= 0) {
    ::close(errFd_);
    // Keeps the destructor from closing the same number twice.
    errFd_ = -1;
  }
  return line;
}

void CliChild::Signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

ProcessResult CliChild::Wait(int seconds) {
  ProcessResult result;
  if (pid_ <= 0) return result;
  int wstatus = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pid_t waited = 0;
  while ((waited = ::waitpid(pid_, &wstatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (waited != pid_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &wstatus, 0);
    result.timedOut = true;
  }
  // Once reaped, the process id may be reused, so neither Signal nor the destructor may touch it.
  reaped_ = true;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) termSignal_ = WTERMSIG(wstatus);
  if (errMode_ == Stderr::kFile && errFd_ >= 0) result.err = ReadAll(errFd_);
  return result;
}
