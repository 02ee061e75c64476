// A Matroska file of 100 audio streams: the first is converted and the others are passed over
// without a decoder tried for each (a render of 70 streams took 29 s, of 100 streams 148 s),
// within a time and an address-space limit of the child; a SIGINT once the job has opened the
// source, while it builds its graph or runs it, ends the job with 130, "Operation aborted." and
// the destination as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli_child.h"
#include "cli_run.h"
#include "hardening_files.h"

namespace {

constexpr int kStreams = 100;
constexpr int kSeconds = 30;                    // the child's time limit
constexpr char kAddressSpaceKiB[] = "2097152";  // and its address space: 2 GiB

// kStreams FLAC streams of a half-second tone each; the first is firstSeconds of silence
// instead when firstSeconds > 0.
std::string MakeManyStreams(const TempDir& f, double firstSeconds) {
  std::string graph, maps;
  const int tones = firstSeconds > 0 ? kStreams - 1 : kStreams;
  if (firstSeconds > 0) {
    graph = "anullsrc=r=8000:cl=mono:d=" + std::to_string(firstSeconds) + "[s];";
    maps = " -map [s]";
  }
  graph += "sine=f=440:d=0.5,asplit=" + std::to_string(tones);
  for (int i = 0; i < tones; ++i) {
    graph += "[a" + std::to_string(i) + "]";
    maps += " -map [a" + std::to_string(i) + "]";
  }
  const std::string path = f.File("many.mka");
  EXPECT_TRUE(
      RunTool("ffmpeg -v error -y -filter_complex " + ShellQuote(graph) + maps + " -c:a flac " + ShellQuote(path)));
  return path;
}

std::vector<std::string> LimitedCli(const std::string& source, const std::string& dest, const char* codec) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers reserve terabytes of address space for their shadow: the time limit only.
  const std::string limited = "exec \"$0\" \"$@\"";
#else
  const std::string limited = std::string("ulimit -v ") + kAddressSpaceKiB + " && exec \"$0\" \"$@\"";
#endif
  return {"/bin/sh", "-c", limited, SONAFEX_CLI, source, dest, "--codec", codec, "--format", "0"};
}

// True once the child holds path open (its file source has it); false when it ended first.
bool WaitForOpen(pid_t pid, const std::string& path) {
  char real[PATH_MAX];
  const std::string wanted = ::realpath(path.c_str(), real) ? real : path;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
  while (std::chrono::steady_clock::now() < until) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code linkEc;
      if (std::filesystem::read_symlink(entry.path(), linkEc).string() == wanted && !linkEc) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

TEST(ManyStreams, TheFirstOfAHundredIsConvertedWithinTheLimits) {
  TempDir folder;
  const std::string source = MakeManyStreams(folder, 0);
  const std::string dest = folder.File("out.wav");
  CliChild job(LimitedCli(source, dest, "PCM"));
  const ProcessResult r = job.Wait(kSeconds);
  EXPECT_EQ(job.TermSignal(), 0) << "killed by signal " << job.TermSignal();
  ExpectCompleted(r);
  EXPECT_EQ(hardening::ProbeStream(dest), "pcm_u8,8000,4000");  // the first stream's half second
}

TEST(ManyStreams, ASigIntOnceTheSourceIsOpenEndsTheJobAndKeepsTheDestination) {
  TempDir folder;
  const std::string source = MakeManyStreams(folder, 3600);  // an hour: GSM takes its time
  const std::string dest = folder.File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  const hardening::Fingerprint before = hardening::FingerprintOf(dest);
  CliChild job(LimitedCli(source, dest, "GSM 6.10"));
  ASSERT_TRUE(WaitForOpen(job.pid(), source));
  job.Signal(SIGINT);
  const ProcessResult r = job.Wait(kSeconds);
  EXPECT_EQ(job.TermSignal(), 0) << "killed by signal " << job.TermSignal();
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(CliMessages(r.err), std::vector<std::string>{"Operation aborted."}) << r.err;
  EXPECT_EQ(hardening::FingerprintOf(dest), before);
  EXPECT_EQ(hardening::FolderNames(folder.path()), (std::vector<std::string>{"many.mka", "rec.wav"}));
}

}  // namespace
