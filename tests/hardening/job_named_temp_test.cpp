// Where the file system has no unnamed files, the File Writer writes ".NAME.sonafex-XXXXXX.part"
// in the destination's folder instead; here every File Writer is made to. A job that completes
// puts that file in the destination's place; a stopped or failing one removes it and leaves the
// destination as it was; a file of the same pattern that is not the job's own is never touched.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "full_match.h"
#include "job_harness.h"

namespace {

using hardening::Fingerprint;
using hardening::FingerprintOf;
using hardening::FolderNames;

constexpr char kTheirs[] = ".rec.wav.sonafex-Theirs.part";  // somebody else's, left behind

struct NamedTempCase {
  const char* name;
  bool longSource;  // hours of sparse silence, running at the first title; else half a second
                    // of tone, done before it
  const char* codec;
  // At the first title, on the job's thread while the graph runs; null: nothing.
  void (*onFirstTitle)(CCodecCatalog&, const std::string& source);
  const char* message;  // null: the job completes
};

void PrintTo(const NamedTempCase& c, std::ostream* os) { *os << c.name; }

const NamedTempCase kCases[] = {
    {"Completes", false, "PCM", nullptr, nullptr},
    {"StoppedMidStream", true, "GSM 6.10", [](CCodecCatalog& catalog, const std::string&) { AbortGraph(catalog); },
     "Operation aborted."},
    {"SourceFailsMidStream", true, "GSM 6.10",
     [](CCodecCatalog&, const std::string& source) { ASSERT_EQ(::truncate(source.c_str(), 1 << 20), 0); },
     "The source file could not be read: an input/output error occurred."},
};

class NamedTemporaryFile : public JobHarness, public ::testing::WithParamInterface<NamedTempCase> {
 protected:
  void SetUp() override {
    JobHarness::SetUp();
    g_fileWriterNamedTemporary = true;
  }
};

TEST_P(NamedTemporaryFile, BesideTheDestinationWhileRunningAndOnlyTheJobsOwnGoes) {
  const NamedTempCase& c = GetParam();
  const std::string source = File(c.longSource ? "long.wav" : "tone.wav");
  if (c.longSource) {
    ASSERT_TRUE(hardening::MakeSparseWav(source, 44100, 2, 16, 1ull << 30, false));
  } else {
    ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.5));
  }
  const std::string dest = File("rec.wav");
  ASSERT_TRUE(hardening::MakeTone(dest, 16000, 2, 16, 0.25));
  std::FILE* theirs = std::fopen(File(kTheirs).c_str(), "wb");
  ASSERT_NE(theirs, nullptr);
  std::fputs("another job's half-written file\n", theirs);
  std::fclose(theirs);
  const Fingerprint destBefore = FingerprintOf(dest), theirsBefore = FingerprintOf(File(kTheirs));
  const std::vector<std::string> names = FolderNames(Folder());

  std::vector<std::string> midRun;
  window.onTitle = [&](const std::string&) {
    if (!midRun.empty()) return;
    midRun = FolderNames(Folder());
    if (c.onFirstTitle) c.onFirstTitle(*catalog, source);
  };
  Encode(source, dest, Codec(c.codec), 0);

  if (c.longSource) {
    // While the job ran, its own file was one more name in the destination's folder.
    std::vector<std::string> added;
    std::set_difference(midRun.begin(), midRun.end(), names.begin(), names.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << "folder while running: " << ::testing::PrintToString(midRun);
    EXPECT_TRUE(FullMatch(added[0], R"(\.rec\.wav\.sonafex-[A-Za-z0-9]{6}\.part)")) << added[0];
  }

  if (c.message == nullptr) {
    EXPECT_TRUE(messages.empty()) << OnlyMessage();
    EXPECT_TRUE(Completed());
    EXPECT_NE(FingerprintOf(dest).inode, destBefore.inode);
    EXPECT_EQ(hardening::ProbeStream(dest), "pcm_u8,8000,4000");
  } else {
    EXPECT_EQ(OnlyMessage(), c.message);
    EXPECT_FALSE(Completed());
    EXPECT_EQ(FingerprintOf(dest), destBefore);
  }
  EXPECT_EQ(FingerprintOf(File(kTheirs)), theirsBefore);
  EXPECT_EQ(FolderNames(Folder()), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, NamedTemporaryFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
