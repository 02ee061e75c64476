/*
 * Runs a program as a child process and collects its standard output and error as whole lines
 * through two pipes. After Start, the caller polls the descriptors from OpenFds and passes each
 * ready one to Read, which closes it at the end of its stream. Wait then reaps the child and gives
 * its status; the destructor ends and reaps a child that was never waited for.
 */
#include "child_job.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
constexpr int kSignalBase = 128;
constexpr std::size_t kReadBytes = 4096;

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// Whole lines of part + data go to lines; the rest stays in part.
void SplitLines(std::string* part, const char* data, std::size_t size, std::vector<std::string>* lines) {
  part->append(data, size);
  std::size_t start = 0;
  // With "ab" kept from before and "c\nde" arriving, "abc" goes to lines and "de" stays for the
  // next read.
  for (std::size_t nl; (nl = part->find('\n', start)) != std::string::npos; start = nl + 1)
    lines->push_back(part->substr(start, nl - start));
  part->erase(0, start);
}
}  // namespace

ChildJob::~ChildJob() {
  CloseFd(&out_);
  CloseFd(&err_);
  if (pid_ > 0) {  // not waited for: an error on the way; do not leave a zombie
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool ChildJob::Start(const std::string& program, const std::vector<std::string>& argv, std::string* error) {
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these descriptors out of other children; a sibling holding a write end
  // would delay the end of this stream. The dup2 copies made for the child do not carry the flag.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The result is the error number itself, not errno. The parent's write ends are closed below
  // whatever it is, or Read would never see the end of a stream.
  const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  out_ = outPipe[0];
  err_ = errPipe[0];
  if (rc != 0) {
    // Keeps the destructor and Signal from acting on a process that was never started.
    pid_ = -1;
    CloseFd(&out_);
    CloseFd(&err_);
    *error = std::strerror(rc);
    return false;
  }
  return true;
}

std::vector<int> ChildJob::OpenFds() const {
  std::vector<int> fds;
  if (out_ >= 0) fds.push_back(out_);
  if (err_ >= 0) fds.push_back(err_);
  return fds;
}

void ChildJob::Read(int fd, std::vector<std::string>* outLines, std::vector<std::string>* errLines) {
  const bool isOut = fd == out_;
  std::string* part = isOut ? &outPart_ : &errPart_;
  std::vector<std::string>* lines = isOut ? outLines : errLines;
  char buf[kReadBytes];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    SplitLines(part, buf, static_cast<std::size_t>(n), lines);
    return;
  }
  // An interrupted or empty read is not the end, so the descriptor stays open for the next poll.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // At the end of the stream, a last line without a newline is still delivered.
  if (!part->empty()) lines->push_back(*part);
  part->clear();
  CloseFd(isOut ? &out_ : &err_);
}

int ChildJob::Wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the number may be reused by the system, so it must not be signalled or waited for
  // again.
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention: a child ended by SIGTERM (15) gives 128 + 15 = 143.
  return WIFSIGNALED(status) ? kSignalBase + WTERMSIG(status) : kSignalBase;
}

void ChildJob::Signal(int sig) const {
  if (pid_ > 0) ::kill(pid_, sig);
}
