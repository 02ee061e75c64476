// A job that ends without its output loses nothing: through sonafex-cli, every way a job can
// fail or be interrupted leaves an existing destination the same file (inode) with the same
// bytes, and no file of the job's own behind. A job that completes replaces the destination in
// one step, also when six jobs write the same destination at once; a signal or a closed pipe
// never leaves a header with zero sizes at the destination.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "cli_child.h"
#include "cli_run.h"
#include "hardening_files.h"
#include "wav_builder.h"

namespace {

using wavetest::operator+;

using hardening::FingerprintOf;
using hardening::FolderNames;

constexpr char kAborted[] = "Operation aborted.";
constexpr char kPipe[] = "The destination is a pipe, which cannot hold a WAV file's header.";

// A source of hours of silence (sparse): a job on it runs until something stops it.
std::string LongSource(const TempDir& f) {
  const std::string path = f.File("long.wav");
  EXPECT_TRUE(hardening::MakeSparseWav(path, 44100, 2, 16, 1ull << 30, false));
  return path;
}

std::string ShortSource(const TempDir& f) {
  const std::string path = f.File("tone.wav");
  EXPECT_TRUE(hardening::MakeTone(path, 8000, 1, 16, 0.5));
  return path;
}

std::vector<std::string> CliArgs(const std::string& source, const std::string& dest, const char* codec,
                                 const char* format) {
  return {SONAFEX_CLI, source, dest, "--codec", codec, "--format", format};
}

struct FailCase {
  const char* name;
  std::function<std::string(const TempDir&)> source;  // makes it, returns its path
  const char* codec;
  // Done once the job has opened its new file; null: nothing (the job fails by itself).
  std::function<void(CliChild&, const std::string& source)> act;
  int status;
  const char* message;  // the one message; a prefix when it ends with a space
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

const FailCase kFailCases[] = {
    {"MissingSource", [](const TempDir& f) { return f.File("rec.mp3.wav"); }, "0", nullptr, 1,
     "The system cannot find the file specified."},
    {"NotWavSource",
     [](const TempDir& f) {
       return f.Write("notes.wav", "Not audio: a few words in a file that is long enough to be looked at.\n");
     },
     "0", nullptr, 1, "The source is neither a WAV file nor an audio file in a format that can be read."},
    {"RefusedFormat",
     [](const TempDir& f) {
       const wavetest::Bytes wav = wavetest::Riff(wavetest::Chunk("fmt ", wavetest::Fmt(0x1234, 2, 44100, 4, 16)) +
                                                  wavetest::Chunk("data", wavetest::Bytes(4000, 0x11)));
       return f.Write("odd.wav", std::string(wav.begin(), wav.end()));
     },
     "0", nullptr, 1, "The WAV file has an unsupported format tag 0x1234."},
    {"SourceTruncatedDuringTheRun", LongSource, "GSM 6.10",
     [](CliChild&, const std::string& source) { ASSERT_EQ(::truncate(source.c_str(), 1 << 20), 0); }, 1,
     "The source file could not be read: an input/output error occurred."},
    {"SigInt", LongSource, "GSM 6.10", [](CliChild& job, const std::string&) { job.Signal(SIGINT); }, 130, kAborted},
    {"SigTerm", LongSource, "GSM 6.10", [](CliChild& job, const std::string&) { job.Signal(SIGTERM); }, 143, kAborted},
    {"SigHup", LongSource, "GSM 6.10", [](CliChild& job, const std::string&) { job.Signal(SIGHUP); }, 129, kAborted},
};

// The one message of r, checked against c's.
void ExpectMessage(const ProcessResult& r, const std::string& expected) {
  const std::vector<std::string> messages = CliMessages(r.err);
  ASSERT_EQ(messages.size(), 1u) << r.err;
  if (!expected.empty() && expected.back() == ' ')
    EXPECT_EQ(messages[0].rfind(expected, 0), 0u) << messages[0];
  else
    EXPECT_EQ(messages[0], expected);
  EXPECT_EQ(r.err.find("Complete"), std::string::npos) << r.err;
}

// Runs c against dest, which exists; checks the status and the message.
void RunFailing(const FailCase& c, const TempDir& folder, const std::string& source, const std::string& dest) {
  CliChild job(CliArgs(source, dest, c.codec, "0"));
  if (c.act) {
    ASSERT_TRUE(job.WaitForNewFile(folder.path())) << "the job ended before it could be acted on";
    c.act(job, source);
  }
  const ProcessResult r = job.Wait(kJobSeconds);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, c.status) << r.err;
  ExpectMessage(r, c.message);
}

class KeepsTheDestination : public ::testing::TestWithParam<FailCase> {};

TEST_P(KeepsTheDestination, SameFileSameBytesNothingLeftBehind) {
  const FailCase& c = GetParam();
  TempDir folder;
  const std::string source = c.source(folder);
  const std::string dest = folder.File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));  // the user's recording
  ASSERT_EQ(::chmod(dest.c_str(), 0640), 0);
  const hardening::Fingerprint before = FingerprintOf(dest);
  const std::vector<std::string> names = FolderNames(folder.path());
  RunFailing(c, folder, source, dest);
  EXPECT_EQ(FingerprintOf(dest), before);
  struct stat st {};
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderNames(folder.path()), names);
}

TEST_P(KeepsTheDestination, ThroughASymbolicLinkTheLinkAndItsTargetStay) {
  const FailCase& c = GetParam();
  TempDir folder;
  const std::string source = c.source(folder);
  const std::string target = folder.File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(target, 8000, 1, 16, 0.25));
  const std::string link = folder.File("latest.wav");
  ASSERT_EQ(::symlink("rec.wav", link.c_str()), 0);
  const hardening::Fingerprint targetBefore = FingerprintOf(target), linkBefore = FingerprintOf(link);
  const std::vector<std::string> names = FolderNames(folder.path());
  RunFailing(c, folder, source, link);
  EXPECT_EQ(FingerprintOf(link), linkBefore);
  EXPECT_EQ(FingerprintOf(target), targetBefore);
  EXPECT_EQ(FolderNames(folder.path()), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepsTheDestination, ::testing::ValuesIn(kFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeepsTheDestinationOnAFullDisk, ASmallFileSystemThatFillsUp) {
  TempDir folder;
  const std::string mountPoint = folder.File("small");
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "mount is not permitted here (the test needs to mount a 1 MiB tmpfs)";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  const std::string source = folder.File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 44100, 2, 16, 8.0));  // 1.4 MB of output at the same format
  const std::string dest = mountPoint + "/rec.wav";
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  const hardening::Fingerprint before = FingerprintOf(dest);
  EXPECT_EQ(ExpectOneFailure(RunCli(source, dest, "PCM", "Stereo - 44 kHz - 1411 kbps")),
            "There is not enough space on the disk.");
  EXPECT_EQ(FingerprintOf(dest), before);
  EXPECT_EQ(FolderNames(mountPoint), (std::vector<std::string>{"rec.wav"}));
}

TEST(KeepsTheDestination, ALinkToAFifoIsRefusedAtOnce) {
  TempDir folder;
  const std::string source = ShortSource(folder);
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0644), 0);
  const std::string link = folder.File("out.wav");
  ASSERT_EQ(::symlink("pipe", link.c_str()), 0);
  const std::vector<std::string> names = FolderNames(folder.path());
  EXPECT_EQ(ExpectOneFailure(RunCli(source, link)), kPipe);
  EXPECT_EQ(FingerprintOf(link).type, S_IFLNK);
  EXPECT_EQ(FingerprintOf(folder.File("pipe")).type, S_IFIFO);
  EXPECT_EQ(FolderNames(folder.path()), names);
}

TEST(KeepsTheDestination, AFifoWithAReaderIsRefusedAndTheReaderGetsNothing) {
  TempDir folder;
  const std::string source = ShortSource(folder);
  const std::string fifo = folder.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ExpectOneFailure(RunCli(source, fifo)), kPipe);
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0);  // no writer ever came: the end, with nothing read
  ::close(reader);
}

// Another program puts its own file at the destination while the job runs; the job then fails.
TEST(KeepsTheDestination, AFileAnotherProgramPutThereMeanwhileSurvivesTheFailingJob) {
  TempDir folder;
  const std::string source = LongSource(folder);
  const std::string dest = folder.File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  CliChild job(CliArgs(source, dest, "GSM 6.10", "0"));
  ASSERT_TRUE(job.WaitForNewFile(folder.path()));
  const std::string theirs = folder.File("theirs.wav");
  ASSERT_TRUE(hardening::MakeTone(theirs, 16000, 1, 16, 0.1));
  ASSERT_EQ(::rename(theirs.c_str(), dest.c_str()), 0);
  const hardening::Fingerprint placed = FingerprintOf(dest);
  job.Signal(SIGTERM);
  const ProcessResult r = job.Wait(kJobSeconds);
  EXPECT_EQ(r.status, 143) << r.err;
  ExpectMessage(r, kAborted);
  EXPECT_EQ(FingerprintOf(dest), placed);
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"long.wav", "rec.wav"}));
}

// SIGKILL runs no clean-up at all: the destination is still untouched, and what may be left is
// only a file whose name says what it is (none where the file system makes unnamed files).
TEST(KeepsTheDestination, SigKillLeavesAtMostANamedPartFile) {
  TempDir folder;
  const std::string source = LongSource(folder);
  const std::string dest = folder.File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  const hardening::Fingerprint before = FingerprintOf(dest);
  CliChild job(CliArgs(source, dest, "GSM 6.10", "0"));
  ASSERT_TRUE(job.WaitForNewFile(folder.path()));
  job.Signal(SIGKILL);
  job.Wait(kJobSeconds);
  EXPECT_EQ(job.TermSignal(), SIGKILL);
  EXPECT_EQ(FingerprintOf(dest), before);
  for (const std::string& name : FolderNames(folder.path())) {
    if (name == "long.wav" || name == "rec.wav") continue;
    EXPECT_EQ(name.rfind(".rec.wav.sonafex-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".part") << name;
  }
}

// ---- jobs that complete

TEST(ReplacesTheDestination, ASymbolicLinkStaysAndItsTargetIsReplaced) {
  TempDir folder;
  const std::string source = ShortSource(folder);
  const std::string target = folder.File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(target, 16000, 2, 16, 0.25));
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  const std::string link = folder.File("latest.wav");
  ASSERT_EQ(::symlink("rec.wav", link.c_str()), 0);
  const hardening::Fingerprint targetBefore = FingerprintOf(target), linkBefore = FingerprintOf(link);
  ExpectCompleted(RunCli(source, link, "PCM", "0"));
  EXPECT_EQ(FingerprintOf(link), linkBefore);  // the same link, pointing where it did
  const hardening::Fingerprint targetAfter = FingerprintOf(target);
  EXPECT_NE(targetAfter.inode, targetBefore.inode);
  EXPECT_EQ(hardening::DishonestDestination(target), "");
  EXPECT_EQ(hardening::ProbeStream(target), "pcm_u8,8000,4000");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);  // the replaced file's permissions
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"latest.wav", "rec.wav", "tone.wav"}));
}

// Progress written to a pipe whose reader went away (`sonafex-cli ... 2>&1 | head -1`): the job
// goes on to its end, quietly, and the destination is a whole file.
TEST(ReplacesTheDestination, AClosedStandardErrorPipeDoesNotStopTheJob) {
  TempDir folder;
  const std::string source = LongSource(folder);  // a few seconds to PCM's 8 kHz mono
  const std::string dest = folder.File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  CliChild job(CliArgs(source, dest, "PCM", "0"), CliChild::Stderr::kPipe);
  const std::string first = job.ReadFirstLineAndClose();
  EXPECT_NE(first.find('%'), std::string::npos) << first;
  const ProcessResult r = job.Wait(kJobSeconds);
  EXPECT_EQ(job.TermSignal(), 0) << "killed by signal " << job.TermSignal();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hardening::DishonestDestination(dest), "");
  // Resampled to 8 kHz: every frame, within the resampler's few frames of delay.
  const std::string probe = hardening::ProbeStream(dest);
  ASSERT_EQ(probe.rfind("pcm_u8,8000,", 0), 0u) << probe;
  EXPECT_NEAR(std::stol(probe.substr(12)), static_cast<long>((1ull << 30) / 4 * 8000 / 44100), 8);
}

// Six jobs write one new destination at once, in different formats: each time the destination
// is exactly one job's whole output, never a mixture.
TEST(ReplacesTheDestination, SixConcurrentJobsLeaveOneWholeFile) {
  TempDir folder;
  const std::string source = folder.File("tiny.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.1));
  struct Job {
    const char* codec;
    const char* format;
  };
  const Job jobs[] = {{"PCM", "0"},           {"PCM", "1"},       {"A-law (G.711)", "0"},
                      {"u-law (G.711)", "0"}, {"IMA ADPCM", "0"}, {"GSM 6.10", "0"}};
  // Each job's output on its own, to recognise it.
  std::set<std::uint64_t> outputs;
  for (const Job& j : jobs) {
    const std::string alone = folder.File("alone.wav");
    ExpectCompleted(RunCli(source, alone, j.codec, j.format));
    outputs.insert(FingerprintOf(alone).hash);
    ::unlink(alone.c_str());
  }
  ASSERT_EQ(outputs.size(), 6u) << "the six formats must give six different files";
  const std::string dest = folder.File("rec.wav");
  int whole = 0;
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    ::unlink(dest.c_str());
    std::vector<std::unique_ptr<CliChild>> running;
    for (const Job& j : jobs) running.push_back(std::make_unique<CliChild>(CliArgs(source, dest, j.codec, j.format)));
    int completed = 0;
    std::string failures;
    for (auto& job : running) {
      const ProcessResult r = job->Wait(kJobSeconds);
      if (r.status == 0)
        ++completed;
      else
        failures += r.err;
    }
    EXPECT_EQ(completed, 6) << "round " << round << ": " << failures;
    const std::string dishonest = hardening::DishonestDestination(dest);
    const bool ok =
        dishonest.empty() && outputs.count(FingerprintOf(dest).hash) == 1 && !hardening::ProbeStream(dest).empty();
    EXPECT_TRUE(ok) << "round " << round << ": " << dishonest;
    whole += ok ? 1 : 0;
    EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"rec.wav", "tiny.wav"})) << "round " << round;
  }
  EXPECT_EQ(whole, kRounds);
}

// ---- the program's own output

TEST(CliOutput, HelpAndVersionFailOnAFullDevice) {
  for (const char* option : {"--help", "--version"}) {
    const ProcessResult ok = RunProcess({SONAFEX_CLI, option});
    EXPECT_EQ(ok.status, 0) << option;
    const ProcessResult full =
        RunProcess({"sh", "-c", std::string("exec \"$0\" ") + option + " > /dev/full", SONAFEX_CLI});
    EXPECT_EQ(full.status, 1) << option;
  }
}

// Signals that come once the job has put its file in the destination's place (the rename is
// seen here), until the process has ended: none of them changes the job's own status, and the
// process is never ended by a signal's default action with its file replaced.
class LateSignal : public ::testing::TestWithParam<int> {};

bool StillRunning(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return false;
  char state = 'Z';
  const int got = std::fscanf(f, "%*d (%*[^)]) %c", &state);
  std::fclose(f);
  return got == 1 && state != 'Z' && state != 'X';
}

std::uint64_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

TEST_P(LateSignal, AfterTheCommitTheJobsOwnStatus) {
  const int sig = GetParam();
  TempDir folder;
  const std::string source = ShortSource(folder);
  const std::string dest = folder.File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 16000, 2, 16, 0.25));
  const std::uint64_t before = InodeOf(dest);
  CliChild job(CliArgs(source, dest, "PCM", "0"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJobSeconds);
  while (InodeOf(dest) == before && StillRunning(job.pid()) && std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_NE(InodeOf(dest), before) << "the job ended without replacing the destination";
  int sent = 0;
  while (StillRunning(job.pid()) && std::chrono::steady_clock::now() < deadline) {
    job.Signal(sig);
    ++sent;
    ::usleep(50);
  }
  const ProcessResult r = job.Wait(kJobSeconds);
  EXPECT_EQ(job.TermSignal(), 0) << "killed by signal " << job.TermSignal() << " after " << sent << " late signals";
  ExpectCompleted(r);
  EXPECT_EQ(hardening::ProbeStream(dest), "pcm_u8,8000,4000");
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"rec.wav", "tone.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, LateSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
