// The job in this process, where its COM objects can be counted: a full file system, a stop
// from outside, a source over 4 GiB (RF64) and an output that passes the RIFF limit. Each ends
// with one defined outcome, nothing alive afterwards, and no destination that claims more than
// it holds.
#include <sys/stat.h>

#include <array>

#include "dshow/dshow.h"
#include "job_harness.h"
#include "wav_builder.h"

namespace {

using hardening::DishonestDestination;
using hardening::FingerprintOf;

TEST_F(JobHarness, FullFileSystemEndsWithOneMessageAndNoUnfinishedFile) {
  const std::string mountPoint = File("small");
  ScopedTmpfs tmpfs(mountPoint);
  if (!tmpfs.mounted) GTEST_SKIP() << "mount is not permitted here";
  const std::string source = File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 44100, 2, 16, 8.0));
  const std::string dest = mountPoint + "/out.wav";
  Encode(source, dest, Codec("PCM"), 17);  // Stereo - 44 kHz: 1.4 MB
  EXPECT_EQ(OnlyMessage(), "There is not enough space on the disk.");
  EXPECT_FALSE(Completed());
  EXPECT_EQ(DishonestDestination(dest), "");
}

TEST_F(JobHarness, StopFromOutsideEndsWithOneMessageAndNoUnfinishedFile) {
  const std::string source = File("long.wav");
  ASSERT_TRUE(hardening::MakeSparseWav(source, 44100, 2, 16, 1ull << 30, false));  // hours of silence
  const hardening::Fingerprint before = FingerprintOf(source);
  const std::string dest = File("out.wav");
  window.onTitle = [this](const std::string&) { AbortGraph(*catalog); };
  Encode(source, dest, Codec("GSM 6.10"), 0);
  EXPECT_EQ(OnlyMessage(), "Operation aborted.");
  EXPECT_FALSE(Completed());
  ASSERT_FALSE(window.titles.empty());
  EXPECT_NE(window.titles.front().find('%'), std::string::npos);
  EXPECT_EQ(DishonestDestination(dest), "");
  EXPECT_EQ(FingerprintOf(source), before);
}

TEST_F(JobHarness, Rf64SourceOver4GiBRendersAndRuns) {
  const std::string source = File("huge.wav");
  constexpr std::uint64_t kData = (9ull << 29) + 4;  // 4.5 GiB of 16-bit stereo frames
  ASSERT_TRUE(hardening::MakeSparseWav(source, 44100, 2, 16, kData, true));
  // The parser takes the 64-bit sizes from 'ds64': the header states the file exactly.
  ASSERT_EQ(DishonestDestination(source), "");
  const hardening::Fingerprint before = FingerprintOf(source);
  const std::string dest = File("out.wav");
  // A few seconds of the hours there are, then a stop: the render and the run work.
  int passes = 0;
  window.onTitle = [&](const std::string&) {
    if (++passes == 2) AbortGraph(*catalog);
  };
  Encode(source, dest, Codec("GSM 6.10"), 0);
  EXPECT_EQ(OnlyMessage(), "Operation aborted.");
  ASSERT_GE(window.titles.size(), 2u);  // the pass that brings the abort writes its title too
  EXPECT_EQ(window.titles[0].back(), '%');
  EXPECT_FALSE(Completed());
  EXPECT_EQ(DishonestDestination(dest), "");
  EXPECT_EQ(FingerprintOf(source), before);
}

class Rf64Output : public JobHarness, public ::testing::WithParamInterface<const char*> {};

TEST_P(Rf64Output, PastTheLimitTheFileBecomesRf64WithItsTrueSizes) {
  g_wavDestRf64Limit = 4096;  // stands for 4 GiB
  const std::string source = File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 1.0));
  const std::string dest = File("out.wav");
  Encode(source, dest, Codec(GetParam()), 0);
  EXPECT_TRUE(messages.empty()) << OnlyMessage();
  EXPECT_TRUE(Completed());
  EXPECT_EQ(DishonestDestination(dest), "");
  std::FILE* f = std::fopen(dest.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char magic[4] = {};
  EXPECT_EQ(std::fread(magic, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_EQ(std::string(magic, 4), "RF64");
  // ffprobe reads it as the format asked for, with its audio.
  EXPECT_FALSE(hardening::ProbeStream(dest).empty());
}

INSTANTIATE_TEST_SUITE_P(Codecs, Rf64Output, ::testing::Values("PCM", "IMA ADPCM", "A-law (G.711)"),
                         [](const auto& info) {
                           std::string n;
                           for (const char* p = info.param; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           return n;
                         });

TEST_F(JobHarness, Rf64OutputFramesMatchTheSource) {
  g_wavDestRf64Limit = 4096;
  const std::string source = File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 1.0));
  const std::string dest = File("out.wav");
  Encode(source, dest, Codec("PCM"), 0);  // Mono - 8 kHz: the frames pass unchanged in number
  EXPECT_TRUE(Completed());
  EXPECT_EQ(hardening::ProbeStream(dest), "pcm_u8,8000,8000");
}

// ---- hostile sources: a rate too low, too many channels, a short file, NaN and infinite samples

TEST_F(JobHarness, ALowRateEndsWithOneMessageThatNamesIt) {
  const std::string source = File("low.wav");
  wavetest::WriteFile(source,
                      {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                       10,  0,   0,   0,   20, 0, 0, 0, 2,   0,   16,  0,   'd', 'a', 't', 'a', 4,  0, 0, 0, 1, 2, 3, 4});
  const std::string dest = File("out.wav");
  Encode(source, dest, Codec("PCM"), 0);
  EXPECT_EQ(OnlyMessage(), "The source declares a sample rate of 10 Hz; the lowest that can be converted is 1000 Hz.");
  EXPECT_FALSE(Completed());
  EXPECT_FALSE(FingerprintOf(dest).exists);
}

TEST_F(JobHarness, SixtyFourChannelsEndWithOneMessageThatNamesThem) {
  const std::string source = File("many.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 64, 16, 0.1));
  const std::string dest = File("out.wav");
  Encode(source, dest, Codec("MPEG Layer-3 (LAME)"), 0);
  EXPECT_EQ(OnlyMessage(), "The source has 64 channels; at most 63 can be mixed down.");
  EXPECT_FALSE(Completed());
  EXPECT_EQ(DishonestDestination(dest), "");
}

// The job itself says nothing of a short source and completes; the graph posts the notice on
// its event queue, and the job hands it to the program.
TEST_F(JobHarness, AShortSourceCompletesAndTheGraphSaysHowShort) {
  const std::string source = File("short.wav");
  hardening::MakeShortWav(source, 8000 * 17 / 10, 8000 * 600);
  const std::string dest = File("out.wav");
  Encode(source, dest, Codec("PCM"), 0);
  std::vector<std::array<LONG_PTR, 3>> notices;
  for (const JobNotice& n : catalog->m_notices) notices.push_back({n.code, n.param1, n.param2});
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(Completed());
  EXPECT_EQ(hardening::ProbeStream(dest), "pcm_u8,8000,13600");
  using Notice = std::array<LONG_PTR, 3>;
  const std::vector<Notice> expected = {{EC_SFX_SOURCE_SHORT, 17'000'000, 6'000'000'000}};
  EXPECT_EQ(notices, expected);
}

TEST_F(JobHarness, NanAndInfinitiesConvertThroughEveryCatalogueEntry) {
  const std::string source = File("float.wav");
  hardening::MakeHostileFloatWav(source, 64);
  const std::string dest = File("out.wav");
  for (int codec = 0; codec < catalog->GetSize(); ++codec) {
    SCOPED_TRACE((*catalog)[codec]->m_strName);
    Encode(source, dest, codec, 0);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(Completed());
    const hardening::DecodedLevel level = hardening::DecodeLevel(dest);
    EXPECT_GT(level.samples, 0u);
    EXPECT_TRUE(level.finite);
    EXPECT_GT(level.rms, 0.1);
  }
}

}  // namespace
