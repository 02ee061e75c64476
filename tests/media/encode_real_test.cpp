// The catalogue and the job over the real graph, filters and codecs, in a class table of their
// own: what the job writes, how it fails, and that nothing stays alive afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "codecs/codecs.h"
#include "com/class_registry.h"
#include "com/combase.h"
#include "com/refcount.h"
#include "dshow/dshow.h"
#include "demux/demux.h"
#include "filters/filters.h"
#include "job_fixture.h"
#include "live_objects.h"
#include "media/codec_catalog.h"
#include "process_runner.h"

namespace {

class RealEncodeTest : public JobFixture {
 protected:
  void SetUp() override {
    RegisterMediaFrameworkClasses(registry_);
    RegisterBuiltInFilters(registry_);
    RegisterAvDemultiplexer(registry_);
    RegisterInstalledCodecs(registry_);
    scope_ = std::make_unique<ScopedClassRegistry>(registry_);
    JobFixture::SetUp();
    live_.emplace();
    catalog_ = std::make_unique<CCodecCatalog>();
    source_ = Path("tone.wav");
    ASSERT_TRUE(RunTool("sox -n -r 22050 -c 1 -b 16 " + ShellQuote(source_) + " synth 0.5 sine 440"));
  }
  void TearDown() override {
    catalog_.reset();
    live_->ExpectUnchanged();
    JobFixture::TearDown();
    scope_.reset();
  }
  // The index of the codec with that name.
  int Codec(const char* name) const {
    for (int i = 0; i < catalog_->GetSize(); ++i)
      if ((*catalog_)[i]->m_strName == name) return i;
    ADD_FAILURE() << "no codec " << name;
    return 0;
  }

  ClassRegistry registry_;
  std::unique_ptr<ScopedClassRegistry> scope_;
  std::unique_ptr<CCodecCatalog> catalog_;
  std::optional<LiveObjectCheck> live_;
  std::string source_;
};

TEST_F(RealEncodeTest, CatalogueHoldsTheInstalledCodecs) {
  ASSERT_EQ(catalog_->GetSize(), 15);
  int formats = 0;
  for (int i = 0; i < catalog_->GetSize(); ++i) formats += (*catalog_)[i]->GetSize();
  EXPECT_EQ(formats, 213);
  EXPECT_STREQ((*catalog_)[0]->m_strName, "PCM");
}

TEST_F(RealEncodeTest, TwoJobsInARowWriteWhatFfprobeReads) {
  const int codec = Codec("IMA ADPCM");
  const std::string dest = Path("out.mp3");  // the name does not matter: always RIFF WAVE
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    catalog_->Encode(source_.c_str(), dest.c_str(), codec, format);
    EXPECT_EQ(catalog_->m_pGraph, nullptr);
    ASSERT_FALSE(titles().empty());
    EXPECT_EQ(titles().back(), "Complete");
    EXPECT_TRUE(messages.empty());
    const CFormatEntry* f = (*catalog_)[codec]->GetAt(format);
    EXPECT_EQ(
        RunShell("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 '" + dest + "'").out,
        "adpcm_ima_wav," + std::to_string(f->GetSamplesPerSec()) + "," + std::to_string(f->GetChannels()) + "\n");
  }
}

TEST_F(RealEncodeTest, SourceThatIsNotWavShowsOneMessageAndTheDestinationIsKept) {
  const std::string text = Path("notes.wav");
  std::ofstream(text) << "RIFF? no, just text that is long enough to be looked at by the parser\n";
  const std::string dest = Path("out.wav");
  std::ofstream(dest) << "an earlier output";
  catalog_->Encode(text.c_str(), dest.c_str(), Codec("PCM"), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The source is neither a WAV file nor an audio file in a format that can be read.");
  EXPECT_TRUE(titles().empty());
  std::ifstream kept(dest);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier output");
  EXPECT_EQ(catalog_->m_pGraph, nullptr);
}

TEST_F(RealEncodeTest, FifoDestinationFailsAtOnceAndIsLeftInPlace) {
  const std::string fifo = Path("pipe");
  ASSERT_TRUE(RunTool("mkfifo " + ShellQuote(fifo)));
  catalog_->Encode(source_.c_str(), fifo.c_str(), Codec("PCM"), 0);  // no reader: must not block
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The destination is a pipe, which cannot hold a WAV file's header.");
  EXPECT_TRUE(Exists(fifo));
  for (const std::string& t : titles()) EXPECT_NE(t, "Complete");
}

}  // namespace
