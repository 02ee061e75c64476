// The catalogue and the job over the real graph, filters and codecs, in a class table of their
// own: what the job writes, how it fails, and that nothing stays alive afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "codecs/codecs.h"
#include "codecs/decoder_filter.h"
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

// Runs real encoding jobs and source probes through the catalogue and checks them by titles,
// messages, the files on disk and what is still alive. SetUp fills a class table, puts it in force
// and only then builds the catalogue from it; each test works through that catalogue, and TearDown
// drops it before the live objects are compared with the count taken earlier.
class RealEncodeTest : public JobFixture {
 protected:
  void SetUp() override {
    RegisterMediaFrameworkClasses(registry_);
    RegisterBuiltInFilters(registry_);
    RegisterAvDemultiplexer(registry_);
    RegisterInstalledCodecs(registry_);
    scope_ = std::make_unique<ScopedClassRegistry>(registry_);
    JobFixture::SetUp();
    // The baseline is taken before the catalogue exists, so whatever the catalogue or a job still
    // holds after its reset in TearDown shows as a difference.
    live_.emplace();
    catalog_ = std::make_unique<CCodecCatalog>();
    source_ = Path("tone.wav");
    ASSERT_TRUE(RunTool("sox -n -r 22050 -c 1 -b 16 " + ShellQuote(source_) + " synth 0.5 sine 440"));
  }
  void TearDown() override {
    // The order matters: the catalogue's own objects would count as left alive if it were still
    // there at the check, and the class table stays in force until everything else is down.
    catalog_.reset();
    live_->ExpectUnchanged();
    JobFixture::TearDown();
    scope_.reset();
  }
  // The index of the codec with that name.
  int Codec(const char* name) const {
    for (int i = 0; i < catalog_->GetSize(); ++i)
      if ((*catalog_)[i]->m_strName == name) return i;
    // This does not end the test: it is marked failed and goes on with index 0.
    ADD_FAILURE() << "no codec " << name;
    return 0;
  }

  // Declared before scope_, so that it is destroyed after it even if TearDown has not reset the
  // scope.
  ClassRegistry registry_;
  std::unique_ptr<ScopedClassRegistry> scope_;
  std::unique_ptr<CCodecCatalog> catalog_;
  std::optional<LiveObjectCheck> live_;
  std::string source_;
};

TEST_F(RealEncodeTest, CatalogueHoldsTheInstalledCodecs) {
  // The totals pin the registered set: adding or dropping a codec or a format means changing them
  // here.
  ASSERT_EQ(catalog_->GetSize(), 15);
  int formats = 0;
  for (int i = 0; i < catalog_->GetSize(); ++i) formats += (*catalog_)[i]->GetSize();
  EXPECT_EQ(formats, 213);
  EXPECT_STREQ((*catalog_)[0]->m_strName, "PCM");
}

TEST_F(RealEncodeTest, TwoJobsInARowWriteWhatFfprobeReads) {
  const int codec = Codec("IMA ADPCM");
  const std::string dest = Path("out.mp3");  // the name does not matter: always RIFF WAVE
  // The second job writes over the first one's output, so replacing an existing file is covered
  // too.
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    catalog_->Encode(source_.c_str(), dest.c_str(), codec, format);
    EXPECT_EQ(catalog_->m_pGraph, nullptr);
    ASSERT_FALSE(titles().empty());
    EXPECT_EQ(titles().back(), "Complete");
    EXPECT_TRUE(messages.empty());
    const CFormatEntry* f = (*catalog_)[codec]->GetAt(format);
    // ffprobe prints the fields in its own order, rate before channels, whatever order they are
    // asked for: 22050 Hz mono would read "adpcm_ima_wav,22050,1".
    EXPECT_EQ(
        RunShell("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 '" + dest + "'").out,
        "adpcm_ima_wav," + std::to_string(f->GetSamplesPerSec()) + "," + std::to_string(f->GetChannels()) + "\n");
  }
}

TEST_F(RealEncodeTest, SourceThatIsNotWavShowsOneMessageAndTheDestinationIsKept) {
  const std::string text = Path("notes.wav");
  // The text starts with the four letters RIFF, but bytes 8 to 11 are ", ju" and not "WAVE". The
  // temporary stream closes at the end of the statement, so the text is on disk before the job
  // reads it.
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
  // Titles may or may not have appeared before the failure; only the closing one is ruled out.
  for (const std::string& t : titles()) EXPECT_NE(t, "Complete");
}

}  // namespace

namespace {

struct ProbeCase {
  const char* name;
  const char* make;  // the command that writes OUT; null: no file
  bool found;
  // When found, bits of 0 means the depth is not checked.
  unsigned rate, channels, bits;
};

// What the codec would be handed, learnt without running the graph: no file written, no title,
// no message, nothing left alive; a source that cannot be read answers false.
TEST_F(RealEncodeTest, ProbeSourceTellsWhatTheCodecWouldGet) {
  // The expected values describe the decoded stream, not the file: adpcm.wav stores 4-bit MS
  // ADPCM, yet 16 bits are expected.
  const ProbeCase cases[] = {
      {"tone22.wav", "sox -n -r 22050 -c 1 -b 16 OUT synth 0.3 sine 440", true, 22050, 1, 16},
      {"tone8.wav", "sox -n -r 8000 -c 1 -b 8 OUT synth 0.3 sine 440", true, 8000, 1, 8},
      {"deep.flac", "sox -n -r 48000 -c 2 -b 24 OUT synth 0.3 sine 440", true, 48000, 2, 0},
      {"adpcm.wav", "ffmpeg -v error -f lavfi -i sine=d=0.3:r=11025 -c:a adpcm_ms OUT", true, 11025, 1, 16},
      {"vorbis.ogg", "ffmpeg -v error -f lavfi -i sine=d=0.3:r=32000 -ac 2 -c:a libvorbis OUT", true, 32000, 2, 0},
      {"text.wav", "echo not audio at all, just words in a file > OUT", false, 0, 0, 0},
      {"missing.wav", nullptr, false, 0, 0, 0},
  };
  RegisterAudioDecoder(registry_);  // for the compressed sources, as the program's registry has it
  const int codec = Codec("MPEG Layer-3 (LAME)");
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    if (c.make != nullptr) {
      std::string command = c.make;
      // Replaces the first "OUT" only, so a command must contain it exactly once, in capitals.
      command.replace(command.find("OUT"), 3, ShellQuote(path));
      ASSERT_TRUE(RunTool(command));
    }
    // Taken after the source is made. Sizes and full modification times are listed, so a file
    // added, removed or rewritten by the probe changes the text, while merely reading the source
    // does not.
    const std::string before = RunShell("ls -lA --time-style=full-iso " + ShellQuote(Path(""))).out;
    WAVEFORMATEX wfx{};
    // A rate that no case uses, so a failed probe that wrote to the structure would show.
    wfx.nSamplesPerSec = 12345;
    EXPECT_EQ(catalog_->ProbeSource(path.c_str(), codec, &wfx), c.found);
    EXPECT_EQ(catalog_->m_pGraph, nullptr);
    if (c.found) {
      EXPECT_EQ(wfx.nSamplesPerSec, c.rate);
      EXPECT_EQ(wfx.nChannels, c.channels);
      if (c.bits != 0) {
        EXPECT_EQ(wfx.wBitsPerSample, c.bits);
      }
    } else {
      EXPECT_EQ(wfx.nSamplesPerSec, 12345u);  // untouched
    }
    EXPECT_EQ(RunShell("ls -lA --time-style=full-iso " + ShellQuote(Path(""))).out, before);
    EXPECT_TRUE(titles().empty());
    EXPECT_TRUE(messages.empty());
  }
  // The source is a readable one from the loop, and the index is one past the last codec.
  EXPECT_FALSE(catalog_->ProbeSource(Path("tone22.wav").c_str(), catalog_->GetSize(), nullptr));  // no such codec
}

}  // namespace
