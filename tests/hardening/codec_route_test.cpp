// A source that the chosen codec cannot take: the render may lead the WAVE parser straight into
// the WAV destination filter, which would "complete" with a copy of the source. The job must
// instead end with one message and no destination, for every installed codec.
#include <cstdlib>

#include "job_harness.h"
#include "process_runner.h"

namespace {

struct CompressedSource {
  const char* name;
  const char* command;  // makes the file named by $OUT
  const char* formatName;
};

void PrintTo(const CompressedSource& c, std::ostream* os) { *os << c.name; }

const CompressedSource kSources[] = {
    {"alaw", "sox -n -r 8000 -c 1 -e a-law \"$OUT\" synth 0.3 sine 440", "A-law"},
    {"mp3_in_wav", "ffmpeg -v error -y -f lavfi -i sine=d=0.3 -c:a libmp3lame -f wav \"$OUT\"", "MPEG Layer-3"},
};

class CodecRoute : public JobHarness, public ::testing::WithParamInterface<CompressedSource> {};

TEST_P(CodecRoute, EveryCodecRefusesACompressedSourceWithOneMessage) {
  const CompressedSource& c = GetParam();
  const std::string source = File(std::string(c.name) + ".wav");
  ASSERT_TRUE(RunTool("OUT=" + ShellQuote(source) + " sh -c " + ShellQuote(c.command)));
  const hardening::Fingerprint before = hardening::FingerprintOf(source);
  const std::string dest = File("out.wav");
  for (int codec = 0; codec < catalog->GetSize(); ++codec) {
    SCOPED_TRACE((*catalog)[codec]->m_strName);
    Encode(source, dest, codec, 0);
    const std::string message = OnlyMessage();
    EXPECT_EQ(message.rfind("The chosen codec cannot take this source. ", 0), 0u) << message;
    EXPECT_NE(message.find(c.formatName), std::string::npos) << message;
    EXPECT_FALSE(Completed());
    EXPECT_EQ(hardening::FingerprintOf(dest).exists, false);
  }
  EXPECT_EQ(hardening::FingerprintOf(source), before);
}

INSTANTIATE_TEST_SUITE_P(Sources, CodecRoute, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

// The check does not get in the way of a source the codec takes.
TEST_F(JobHarness, PcmSourceStillGoesThroughTheCodec) {
  const std::string source = File("tone.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.3));
  const std::string dest = File("out.wav");
  Encode(source, dest, Codec("A-law (G.711)"), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(Completed());
  EXPECT_EQ(hardening::ProbeStream(dest).rfind("pcm_alaw,", 0), 0u) << hardening::ProbeStream(dest);
}

}  // namespace
