// A job that ends without its output loses nothing, in this process as the dialog runs it: every
// way the job fails or is stopped leaves an existing destination the same file (inode) with the
// same bytes, a symbolic link and its target as they were, and nothing of the job's own behind;
// every COM object the job made is gone. A job that completes replaces the destination.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "job_harness.h"
#include "media/stop_request.h"
#include "wav_builder.h"

namespace {

using hardening::FingerprintOf;
using hardening::FolderNames;
using wavetest::operator+;

constexpr char kAborted[] = "Operation aborted.";


struct JobCase {
  const char* name;
  const char* source;  // a name in kSources
  const char* codec;
  // At each title (on the job's thread, while the graph runs); null: nothing.
  std::function<void(CCodecCatalog&, const std::string& source, const std::string& dest, int pass)> onTitle;
  const char* message;
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

const JobCase kJobCases[] = {
    {"MissingSource", "missing", "PCM", nullptr, "The system cannot find the file specified."},
    {"NotWavSource", "text", "PCM", nullptr,
     "The source is neither a WAV file nor an audio file in a format that can be read."},
    {"RefusedFormat", "unknown tag", "PCM", nullptr, "The WAV file has an unsupported format tag 0x1234."},
    {"SourceTruncatedDuringTheRun", "long", "GSM 6.10",
     [](CCodecCatalog&, const std::string& source, const std::string&, int pass) {
       if (pass == 1) {
         ASSERT_EQ(::truncate(source.c_str(), 1 << 20), 0);
       }
     },
     "The source file could not be read: an input/output error occurred."},
    {"StopFromOutside", "long", "GSM 6.10",
     [](CCodecCatalog& catalog, const std::string&, const std::string&, int pass) {
       if (pass == 1) AbortGraph(catalog);
     },
     kAborted},
};

class JobKeepsTheDestination : public JobHarness, public ::testing::WithParamInterface<JobCase> {
 protected:
  std::string MakeSource(const std::string& kind) {
    if (kind == "missing") return File("rec.mp3.wav");
    if (kind == "text") {
      const std::string path = File("notes.wav");
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fputs("Not audio: a few words in a file that is long enough to be looked at.\n", f);
      std::fclose(f);
      return path;
    }
    if (kind == "unknown tag") {
      const wavetest::Bytes wav = wavetest::Riff(wavetest::Chunk("fmt ", wavetest::Fmt(0x1234, 2, 44100, 4, 16)) +
                                                 wavetest::Chunk("data", wavetest::Bytes(4000, 0x11)));
      wavetest::WriteFile(File("odd.wav"), wav);
      return File("odd.wav");
    }
    const std::string path = File("long.wav");  // hours of silence, sparse
    EXPECT_TRUE(hardening::MakeSparseWav(path, 44100, 2, 16, 1ull << 30, false));
    return path;
  }
  void RunCase(const JobCase& c, const std::string& source, const std::string& dest) {
    int pass = 0;
    if (c.onTitle) window.onTitle = [&](const std::string&) { c.onTitle(*catalog, source, dest, ++pass); };
    Encode(source, dest, Codec(c.codec), 0);
    EXPECT_EQ(OnlyMessage(), c.message);
    EXPECT_FALSE(Completed());
  }
};

TEST_P(JobKeepsTheDestination, SameFileSameBytesNothingLeftBehind) {
  const JobCase& c = GetParam();
  const std::string source = MakeSource(c.source);
  const std::string dest = File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  const hardening::Fingerprint before = FingerprintOf(dest);
  const std::vector<std::string> names = FolderNames(Folder());
  RunCase(c, source, dest);
  EXPECT_EQ(FingerprintOf(dest), before);
  EXPECT_EQ(FolderNames(Folder()), names);
}

TEST_P(JobKeepsTheDestination, ThroughASymbolicLinkTheLinkAndItsTargetStay) {
  const JobCase& c = GetParam();
  const std::string source = MakeSource(c.source);
  const std::string target = File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(target, 8000, 1, 16, 0.25));
  const std::string link = File("latest.wav");
  ASSERT_EQ(::symlink("rec.wav", link.c_str()), 0);
  const hardening::Fingerprint targetBefore = FingerprintOf(target), linkBefore = FingerprintOf(link);
  const std::vector<std::string> names = FolderNames(Folder());
  RunCase(c, source, link);
  EXPECT_EQ(FingerprintOf(link), linkBefore);
  EXPECT_EQ(FingerprintOf(target), targetBefore);
  EXPECT_EQ(FolderNames(Folder()), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobKeepsTheDestination, ::testing::ValuesIn(kJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobHarness, AFullDiskKeepsTheDestination) {
  ScopedTmpfs tmpfs(File("small"));
  if (!tmpfs.mounted) GTEST_SKIP() << "mount is not permitted here (the test needs to mount a 1 MiB tmpfs)";
  const std::string source = File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 44100, 2, 16, 8.0));
  const std::string dest = tmpfs.path + "/rec.wav";
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  const hardening::Fingerprint before = FingerprintOf(dest);
  Encode(source, dest, Codec("PCM"), 17);  // Stereo - 44 kHz: 1.4 MB
  EXPECT_EQ(OnlyMessage(), "There is not enough space on the disk.");
  EXPECT_EQ(FingerprintOf(dest), before);
  EXPECT_EQ(FolderNames(tmpfs.path), (std::vector<std::string>{"rec.wav"}));
}

TEST_F(JobHarness, ALinkToAFifoIsRefusedAndBothStay) {
  const std::string source = File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.25));
  ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("pipe", File("out.wav").c_str()), 0);
  Encode(source, File("out.wav"), Codec("PCM"), 0);
  EXPECT_EQ(OnlyMessage(), "The destination is a pipe, which cannot hold a WAV file's header.");
  EXPECT_TRUE(window.titles.empty());
  EXPECT_EQ(FingerprintOf(File("out.wav")).type, S_IFLNK);
  EXPECT_EQ(FingerprintOf(File("pipe")).type, S_IFIFO);
}

// Another program puts its file at the destination while the job runs; the job is then stopped.
TEST_F(JobHarness, AFileAnotherProgramPutThereMeanwhileSurvivesTheStoppedJob) {
  const std::string source = File("long.wav");
  ASSERT_TRUE(hardening::MakeSparseWav(source, 44100, 2, 16, 1ull << 30, false));
  const std::string dest = File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  hardening::Fingerprint placed;
  window.onTitle = [&](const std::string&) {
    if (placed.exists) return;
    ASSERT_TRUE(hardening::MakeTone(File("theirs.wav"), 16000, 1, 16, 0.1));
    ASSERT_EQ(::rename(File("theirs.wav").c_str(), dest.c_str()), 0);
    placed = FingerprintOf(dest);
    AbortGraph(*catalog);
  };
  Encode(source, dest, Codec("GSM 6.10"), 0);
  EXPECT_EQ(OnlyMessage(), kAborted);
  EXPECT_EQ(FingerprintOf(dest), placed);
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"long.wav", "rec.wav"}));
}

// A stop from outside that arrives once the File Writer has committed its file, before its
// EC_COMPLETE: the abort reaches the graph first, but the destination was already replaced,
// whole, so the job completes and says so, as it does when the stop comes a moment later.
TEST_F(JobHarness, AStopThatMeetsTheCommitCompletesTheJob) {
  const std::string source = File("in.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.5));
  const std::string dest = File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 16000, 2, 16, 0.25));
  const hardening::Fingerprint before = FingerprintOf(dest);
  g_fileWriterAfterCommit = [this] { AbortGraph(*catalog); };
  Encode(source, dest, Codec("GSM 6.10"), 0);
  EXPECT_TRUE(Completed());
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(FingerprintOf(dest).hash, before.hash) << "the destination is the new file";
  EXPECT_EQ(hardening::ProbeStream(dest).rfind("gsm_ms,", 0), 0u) << hardening::ProbeStream(dest);
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"in.wav", "rec.wav"}));
}

// SIGTERM while the job runs, with a stop request in place (as both programs have during a job):
// the job ends as an aborted one at its next pass, and the destination stays.
TEST_F(JobHarness, ASignalDuringTheJobStopsItAndKeepsTheDestination) {
  const std::string source = File("long.wav");
  ASSERT_TRUE(hardening::MakeSparseWav(source, 44100, 2, 16, 1ull << 30, false));
  const std::string dest = File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  const hardening::Fingerprint before = FingerprintOf(dest);
  struct sigaction earlier {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &earlier), 0);
  {
    CStopRequest stop({SIGINT, SIGTERM});
    int passes = 0;
    window.onTitle = [&](const std::string&) {
      if (++passes == 1) ::raise(SIGTERM);  // caught: only marks the request
      stop.AbortIfRequested(*catalog);
    };
    Encode(source, dest, Codec("GSM 6.10"), 0);
    EXPECT_EQ(stop.Signal(), SIGTERM);
    EXPECT_EQ(passes, 2);  // the pass that took the request, then the one that brought the abort
  }
  EXPECT_EQ(OnlyMessage(), kAborted);
  EXPECT_FALSE(Completed());
  EXPECT_EQ(FingerprintOf(dest), before);
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"long.wav", "rec.wav"}));
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, earlier.sa_handler);  // the earlier handler is back
}

TEST_F(JobHarness, ACompletedJobReplacesALinksTargetAndKeepsTheLink) {
  const std::string source = File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.5));
  const std::string target = File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(target, 16000, 2, 16, 0.25));
  const std::string link = File("latest.wav");
  ASSERT_EQ(::symlink("rec.wav", link.c_str()), 0);
  const hardening::Fingerprint linkBefore = FingerprintOf(link), targetBefore = FingerprintOf(target);
  Encode(source, link, Codec("PCM"), 0);
  EXPECT_TRUE(messages.empty()) << OnlyMessage();
  EXPECT_TRUE(Completed());
  EXPECT_EQ(FingerprintOf(link), linkBefore);
  EXPECT_NE(FingerprintOf(target).inode, targetBefore.inode);
  EXPECT_EQ(hardening::ProbeStream(target), "pcm_u8,8000,4000");
  // The last percentage is the whole file against the estimate: the source's half second at
  // the format's 8000 bytes a second.
  ASSERT_GE(window.titles.size(), 2u);
  EXPECT_EQ(window.titles[window.titles.size() - 2], std::to_string(FingerprintOf(target).size * 100 / 4000) + " %");
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"latest.wav", "rec.wav", "tone.wav"}));
}

}  // namespace

namespace {

// {53464153-4947-4E41-4C00-534F4E414645}: a registered filter whose every creation is a SIGINT
// and a refusal, so that the signal comes while the render is trying filters.
constexpr CLSID CLSID_SignalDuringTheRender = GuidFromText("53464153-4947-4E41-4C00-534F4E414645");

HRESULT RaiseSigIntAndRefuse(REFIID, void** ppv) {
  if (ppv != nullptr) *ppv = nullptr;
  ::raise(SIGINT);
  return REGDB_E_CLASSNOTREG;
}

class StopDuringTheRender : public JobHarness {
 protected:
  StopDuringTheRender() : JobHarness(/*withDecoder=*/true) {}
};

// A stop asked for while the graph is being built ends the job before its graph runs: one
// message, no title, nothing written.
TEST_F(StopDuringTheRender, EndsTheJobBeforeItRunsAndKeepsTheDestination) {
  const std::string source = File("tone.flac");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.5));
  const std::string dest = File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 8000, 1, 16, 0.25));
  const hardening::Fingerprint before = FingerprintOf(dest);
  Registry().RegisterClass(CLSID_SignalDuringTheRender, &RaiseSigIntAndRefuse);
  Registry().RegisterFilter(CLSID_SignalDuringTheRender, 0xFFFFFFFF);
  {
    CStopRequest stop({SIGINT});
    Encode(source, dest, Codec("PCM"), 0);
    EXPECT_EQ(stop.Signal(), SIGINT);
  }
  EXPECT_EQ(OnlyMessage(), kAborted);
  EXPECT_TRUE(window.titles.empty());
  EXPECT_EQ(FingerprintOf(dest), before);
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"rec.wav", "tone.flac"}));
}

}  // namespace
