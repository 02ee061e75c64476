// The command line's forms through the built sonafex-cli: short options, codec short names and
// spellings, labels in any case, "--", and the usage errors with their exit status. A form is
// right when its output is the bytes of the same job named by indices.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_catalog.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The catalogue index of a codec named exactly so.
int CodecIndex(const std::string& name) {
  for (const CliCodec& c : InstalledCatalog())
    if (c.name == name) return c.index;
  return -1;
}

int FormatIndex(int codec, const std::string& label) {
  for (const CliFormat& f : InstalledCatalog().at(codec).formats)
    if (f.label == label) return f.index;
  return -1;
}

std::string Shown(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "] ";
  return s;
}

class CliForms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(source_) + " synth 0.3 sine 440"));
  }
  // Runs the form with SOURCE and DEST put in for "S" and "D".
  ProcessResult Run(std::vector<std::string> args, const std::string& dest) {
    for (auto& a : args) {
      if (a == "S") a = source_;
      if (a == "D") a = dest;
    }
    args.insert(args.begin(), CliPath());
    return RunProcess(args, {60});
  }

  TempDir folder_;
  const std::string dir_ = folder_.path();
  const std::string source_ = dir_ + "/tone.wav";
};

struct SameJob {
  std::vector<std::string> args;
  std::string codec;  // display name
  std::string label;
};

TEST_F(CliForms, ShortOptionsNamesAndLabelsPickTheSameJobAsIndices) {
  const std::vector<SameJob> cases = {
      {{"S", "D", "-c", "pcm", "-f", "mono - 8 KHZ - 128 KBPS"}, "PCM", "Mono - 8 kHz - 128 kbps"},
      {{"-cPCM", "-f0", "S", "D"}, "PCM", "Mono - 8 kHz - 64 kbps"},
      {{"--codec=ima", "--format", "MONO - 8 kHz - 32 kbps", "S", "D"}, "IMA ADPCM", "Mono - 8 kHz - 32 kbps"},
      {{"S", "D", "-c", "ImA-AdPcM", "-f", "0"}, "IMA ADPCM", "Mono - 8 kHz - 32 kbps"},
      {{"S", "D", "-c", "msadpcm", "-f", "0"}, "MS ADPCM", "Mono - 8 kHz - 32 kbps"},
      {{"S", "D", "-c", "alaw", "-f", "0"}, "A-law (G.711)", "Mono - 8 kHz - 64 kbps"},
      {{"S", "D", "-c", "mulaw", "-f", "0"}, "u-law (G.711)", "Mono - 8 kHz - 64 kbps"},
      {{"S", "D", "-c", "ULAW", "-f", "0"}, "u-law (G.711)", "Mono - 8 kHz - 64 kbps"},
      {{"S", "D", "-c", "gsm", "-f", "0"}, "GSM 6.10", "Mono - 8 kHz - 13 kbps"},
      {{"S", "D", "-c", "g723", "-f", "0"}, "G.723.1", "Mono - 8 kHz - 6 kbps"},
      {{"S", "D", "-c", "mp3", "-f", "mono - 8 khz - 8 kbps"}, "MPEG Layer-3 (LAME)", "Mono - 8 kHz - 8 kbps"},
      {{"S", "D", "-c", "lame", "-f", "0"}, "MPEG Layer-3 (LAME)", "Mono - 8 kHz - 8 kbps"},
  };
  int n = 0;
  for (const SameJob& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const int codec = CodecIndex(c.codec);
    ASSERT_GE(codec, 0);
    const int format = FormatIndex(codec, c.label);
    ASSERT_GE(format, 0);
    const std::string byForm = dir_ + "/form" + std::to_string(n) + ".wav";
    const std::string byIndex = dir_ + "/index" + std::to_string(n++) + ".wav";
    const ProcessResult r = Run(c.args, byForm);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Run({"S", "D", "--codec", std::to_string(codec), "--format", std::to_string(format)}, byIndex).status, 0);
    const std::string bytes = Bytes(byForm);
    EXPECT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes, Bytes(byIndex));
  }
}

TEST_F(CliForms, DoubleDashEndsTheOptions) {
  // A source whose name starts with "-" is a file after "--".
  const std::string dashed = dir_ + "/-x.wav";
  ASSERT_TRUE(RunTool("cp " + ShellQuote(source_) + " " + ShellQuote(dashed)));
  const ProcessResult r = RunProcess({"sh", "-c", "cd \"$1\" && \"$0\" -c pcm -f 0 -- -x.wav -y.wav", CliPath(), dir_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(dir_ + "/-y.wav").size(), Bytes(source_).size() / 2 + 22);  // 8-bit from 16-bit, 44-byte headers
}

struct UsageCase {
  std::vector<std::string> args;
  std::string says;  // a piece of the one error line
};

TEST_F(CliForms, UsageErrorsExitWith2AndSayWhy) {
  const std::vector<UsageCase> cases = {
      {{"S", "D", "-c", "mp", "-f", "0"}, "ambiguous: mp3 (MPEG Layer-3 (LAME)), mp2"},
      {{"S", "D", "-c", "wma", "-f", "0"}, "wma1 (WMA Version 1 (FFmpeg)), wma2"},
      {{"S", "D", "-c", "lmae", "-f", "0"}, "did you mean mp3 (MPEG Layer-3 (LAME))?"},
      {{"S", "D", "-c", "vorbis", "-f", "0"}, "no codec named \"vorbis\" (see --list)"},
      {{"S", "D", "-c", "99", "-f", "0"}, "no codec 99: there are 15 codecs"},
      {{"S", "D", "-c", "pcm", "-f", "Stereo - 1 kHz - 1 kbps"}, "no format \"Stereo - 1 kHz - 1 kbps\" for PCM"},
      {{"S", "D", "-c", "pcm", "-f", "0", "-b", "64"}, "--format names one format"},
      {{"S", "D", "-c", "pcm", "-c", "ima"}, "--codec given twice"},
      {{"S", "D", "-x"}, "unknown option -x"},
      {{"S", "D", "--codec"}, "--codec needs a value"},
      {{"S", "D", "-c"}, "-c needs a value"},
      {{"S", "D", "--quiet=yes", "-c", "pcm"}, "--quiet takes no value"},
      {{"S", "D", "-f", "0"}, "no --codec given"},
      {{"S", "-c", "pcm", "-f", "0"}, "expected exactly one SOURCE and one DEST"},
      {{"S", "D", "S", "-c", "pcm", "-f", "0"}, "expected exactly one SOURCE and one DEST"},
      {{"S", "D", "-j", "2", "-c", "pcm", "-f", "0"}, "-j goes with -o DIR"},
      {{"--list", "-c", "pcm"}, "--list takes no files"},
      {{}, "no SOURCE and DEST given"},
  };
  const std::string dest = dir_ + "/out.wav";
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const ProcessResult r = Run(c.args, dest);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("sonafex-cli: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::ifstream(dest).good());
  }
}

TEST_F(CliForms, ListShowsTheShortNames) {
  std::vector<std::string> shortNames;
  for (const CliCodec& c : InstalledCatalog()) shortNames.push_back(c.shortName);
  EXPECT_EQ(shortNames, (std::vector<std::string>{"pcm", "ima", "msadpcm", "alaw", "ulaw", "gsm", "g723", "mp3", "mp2",
                                                  "wma1", "wma2", "ac3", "aac", "mp3-all", "aac-all"}));
}

}  // namespace
