// The command line's forms through the built sonafex-cli: short options, codec short names and
// spellings, labels in any case, "--", and the usage errors with their exit status. A form is
// right when its output is the bytes of the same job named by indices.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_catalog.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

// Gives an empty string for a file that cannot be opened, so callers that compare two files also
// check a size.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The catalogue index of a codec named exactly so.
int CodecIndex(const std::string& name) {
  // The comparison is exact, unlike the program's own matching, so the expected job does not
  // depend on the rules under test.
  for (const CliCodec& c : InstalledCatalog())
    if (c.name == name) return c.index;
  // Callers must rule out -1 before they use the result as a position in the catalogue.
  return -1;
}

// The codec must be a valid position: at() throws for anything else, -1 included. The label has to
// match to the letter.
int FormatIndex(int codec, const std::string& label) {
  for (const CliFormat& f : InstalledCatalog().at(codec).formats)
    if (f.label == label) return f.index;
  return -1;
}

// Puts each argument in brackets, so that spaces inside a label and empty arguments can be told
// apart in a trace.
std::string Shown(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "] ";
  return s;
}

// Tests write their command lines with the placeholders "S" and "D", because the real paths exist
// only once the temporary folder does. Run puts them in and starts the program.
class CliForms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    // 0.3 s at 8000 Hz gives 2400 frames, or 4800 bytes of 16-bit mono samples.
    ASSERT_TRUE(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(source_) + " synth 0.3 sine 440"));
  }
  // Runs the form with SOURCE and DEST put in for "S" and "D".
  ProcessResult Run(std::vector<std::string> args, const std::string& dest) {
    // Only an argument that is exactly "S" or "D" is replaced; an option such as "-c" or a joined
    // "-cPCM" passes as it is. The list is taken by value, so the caller's table keeps its
    // placeholders for the trace.
    for (auto& a : args) {
      if (a == "S") a = source_;
      if (a == "D") a = dest;
    }
    args.insert(args.begin(), CliPath());
    return RunProcess(args, {60});
  }

  TempDir folder_;
  // Declaration order matters: source_ is built from dir_, and dir_ from folder_.
  const std::string dir_ = folder_.path();
  const std::string source_ = dir_ + "/tone.wav";
};

// One command line and the job it must select. codec and label are spelled exactly as in the
// catalogue, since they are looked up there and not passed to the program.
struct SameJob {
  std::vector<std::string> args;
  std::string codec;  // display name
  std::string label;
};

// Every case runs twice, once as written and once with the indices found for its codec and label.
// Equal bytes show that both runs chose the same job, without any need to know what the encoded
// data should be.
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
    // The number goes up only here, so both files of a case share it: form0.wav and index0.wav,
    // then form1.wav and index1.wav.
    const std::string byIndex = dir_ + "/index" + std::to_string(n++) + ".wav";
    const ProcessResult r = Run(c.args, byForm);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Run({"S", "D", "--codec", std::to_string(codec), "--format", std::to_string(format)}, byIndex).status, 0);
    const std::string bytes = Bytes(byForm);
    // A plain PCM WAV header takes 44 bytes, so there must be something beyond it. Two missing
    // files would otherwise pass as equal.
    EXPECT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes, Bytes(byIndex));
  }
}

TEST_F(CliForms, DoubleDashEndsTheOptions) {
  // A source whose name starts with "-" is a file after "--".
  const std::string dashed = dir_ + "/-x.wav";
  ASSERT_TRUE(RunTool("cp " + ShellQuote(source_) + " " + ShellQuote(dashed)));
  // With sh -c the first argument after the script becomes $0 and the next $1, so both paths reach
  // the shell without being quoted into the script. The cd is needed because only a relative name
  // can begin with "-"; a full path would not test the rule.
  const ProcessResult r = RunProcess({"sh", "-c", "cd \"$1\" && \"$0\" -c pcm -f 0 -- -x.wav -y.wav", CliPath(), dir_});
  EXPECT_EQ(r.status, 0) << r.err;
  // The source has 4800 + 44 = 4844 bytes. Half of that plus 22 is 2444, which is 2400 one-byte
  // samples and a 44-byte header.
  EXPECT_EQ(Bytes(dir_ + "/-y.wav").size(), Bytes(source_).size() / 2 + 22);  // 8-bit from 16-bit, 44-byte headers
}

// says holds only the telling part of the message, so the wording around it may change without
// breaking the case.
struct UsageCase {
  std::vector<std::string> args;
  std::string says;  // a piece of the one error line
};

// Each refusal must leave stdout empty, create no output and give its reason on the first line of
// stderr.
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
      {{"S", "D", "-c", "mp3", "-b", "500"}, "no format of MPEG Layer-3 (LAME) has 500 kbps; the nearest: \"Stereo"},
      {{"S", "D", "-c", "gsm", "--channels", "stereo"}, "no format of GSM 6.10 has stereo; the nearest: \"Mono"},
      {{"S", "D", "-c", "mp3", "-r", "96k", "-b", "8"}, "no format of MPEG Layer-3 (LAME) has 8 kbps 96000 Hz"},
      {{"S", "D", "-c", "mp3", "-b", "fast"}, "--bitrate \"fast\" is not a bit rate"},
      {{"S", "D", "-c", "mp3", "-r", "44.1.1k"}, "--rate \"44.1.1k\" is not a sample rate"},
      {{"S", "D", "-c", "mp3", "--channels", "3"}, "--channels \"3\" is not 1, 2, mono or stereo"},
      {{"S", "D", "-R", "-c", "pcm"}, "-R goes with -o DIR"},
      {{"-o", "D", "-j", "0", "-c", "pcm", "S"}, "-j \"0\" is not a number of jobs"},
      {{"-o", "D", "-c", "nope", "S"}, "no codec named \"nope\""},
      {{"-o", "D", "-c", "pcm"}, "no SOURCE given"},
  };
  // One name serves all cases, since none of them may create it. Where "D" follows -o it stands
  // for the output folder instead of a file.
  const std::string dest = dir_ + "/out.wav";
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const ProcessResult r = Run(c.args, dest);
    EXPECT_EQ(r.status, 2);
    // The prefix must open the error text, not merely occur in it.
    EXPECT_EQ(r.err.rfind("sonafex-cli: ", 0), 0u) << r.err;
    // Looks at the first line only, so a match further down does not count. Without a newline,
    // find gives npos and the whole text is searched.
    EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::ifstream(dest).good());
  }
}

// The field of sonafex-cli's one-line JSON object ("" when it has none).
std::string JsonField(const std::string& json, const std::string& key) {
  // Finds only string values written with no space after the colon, and takes the first match. The
  // value ends at the next quote, so one with an escaped quote would be cut short. In
  // {"codec":"PCM"} the pattern starts at 1 and is 9 long, the closing quote is at 13, and 13 - 1
  // - 9 = 3 characters are returned.
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = json.find(start);
  if (at == std::string::npos) return "";
  return json.substr(at + start.size(), json.find('"', at + start.size()) - at - start.size());
}

// A source, the options given for it, and the format the program must settle on. Whatever args
// leaves open has to be filled in from the source or from defaults.
struct Choice {
  std::string source;  // one of the sources SetUp made
  std::vector<std::string> args;
  std::string codec;  // display name
  std::string label;  // the format chosen
};

// Checks each choice twice: by the codec and format the program reports in its JSON, and by the
// rate and channel count ffprobe finds in the file.
TEST_F(CliForms, FormatsByBitRateRateAndChannelsWithWhatIsOpenFromTheSource) {
  // The three sources differ in rate, channels and sample size (22050 Hz mono 16-bit, 8000 Hz mono
  // 8-bit, 48000 Hz stereo 24-bit), so a choice that ignores one of these shows up. The PCM labels
  // follow from them: 22050 x 16 bits is 352 kbps, 8000 x 8 is 64, and 48000 x 2 x 16 is 1536.
  ASSERT_TRUE(RunTool("sox -n -r 22050 -c 1 -b 16 " + ShellQuote(dir_ + "/m22.wav") + " synth 0.3 sine 440"));
  ASSERT_TRUE(RunTool("sox -n -r 8000 -c 1 -b 8 " + ShellQuote(dir_ + "/m8.wav") + " synth 0.3 sine 440"));
  ASSERT_TRUE(RunTool("sox -n -r 48000 -c 2 -b 24 " + ShellQuote(dir_ + "/s48.flac") + " synth 0.3 sine 440"));
  const std::vector<Choice> cases = {
      // The source decides what is left open; the default bit rate where it has several.
      {"m22.wav", {"-c", "mp3", "-b", "64k"}, "MPEG Layer-3 (LAME)", "Mono - 22 kHz - 64 kbps"},
      {"m22.wav", {"-c", "mp3"}, "MPEG Layer-3 (LAME)", "Mono - 22 kHz - 64 kbps"},  // no 128 there: the highest
      {"m22.wav", {"-c", "mp3", "--channels", "stereo"}, "MPEG Layer-3 (LAME)", "Stereo - 22 kHz - 64 kbps"},
      {"m22.wav", {"-c", "pcm"}, "PCM", "Mono - 22 kHz - 352 kbps"},
      {"m8.wav", {"-c", "pcm"}, "PCM", "Mono - 8 kHz - 64 kbps"},  // its 8-bit samples
      {"m22.wav", {"-c", "gsm"}, "GSM 6.10", "Mono - 22 kHz - 35 kbps"},
      {"m22.wav", {"-c", "ac3"}, "AC-3 (A/52)", "Stereo - 32 kHz - 192 kbps"},  // the nearest rate above
      {"s48.flac", {"-c", "mp3"}, "MPEG Layer-3 (LAME)", "Stereo - 48 kHz - 128 kbps"},
      {"s48.flac", {"-c", "mp2"}, "MPEG Layer-2 (TwoLAME)", "Stereo - 48 kHz - 192 kbps"},
      {"s48.flac", {"-c", "ac3"}, "AC-3 (A/52)", "Stereo - 48 kHz - 192 kbps"},
      {"s48.flac", {"-c", "aac", "--channels", "1"}, "AAC (ADTS)", "Mono - 48 kHz - 96 kbps"},
      {"s48.flac", {"-c", "pcm"}, "PCM", "Stereo - 48 kHz - 1536 kbps"},  // 24 bits: none above, the highest
      {"s48.flac", {"-c", "gsm"}, "GSM 6.10", "Mono - 44 kHz - 71 kbps"},
      {"s48.flac", {"-c", "mp3", "-r", "32k"}, "MPEG Layer-3 (LAME)", "Stereo - 32 kHz - 128 kbps"},
      {"s48.flac", {"-c", "mp3", "--rate=22.05k", "--channels=MONO"}, "MPEG Layer-3 (LAME)", "Mono - 22 kHz - 64 kbps"},
      {"s48.flac", {"-c", "wma2", "-r", "44100"}, "WMA Version 2 (FFmpeg)", "Stereo - 44 kHz - 128 kbps"},
      // Everything stated: the source decides nothing.
      {"m22.wav",
       {"-c", "mp3", "-b", "320", "-r", "48k", "--channels", "2"},
       "MPEG Layer-3 (LAME)",
       "Stereo - 48 kHz - 320 kbps"},
      {"s48.flac", {"-c", "pcm", "-b", "64", "-r", "8000", "--channels", "1"}, "PCM", "Mono - 8 kHz - 64 kbps"},
      {"m8.wav", {"-c", "aac", "-f", "STEREO - 48 KHZ - 256 KBPS"}, "AAC (ADTS)", "Stereo - 48 kHz - 256 kbps"},
  };
  int n = 0;
  for (const Choice& c : cases) {
    SCOPED_TRACE(c.source + " " + Shown(c.args));
    const std::string dest = dir_ + "/choice" + std::to_string(n++) + ".wav";
    // With -q and --json, stdout carries the result to be parsed and stderr must stay empty, which
    // is checked below.
    std::vector<std::string> argv = {CliPath(), "-q", "--json", dir_ + "/" + c.source, dest};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv, {60});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(JsonField(r.out, "codec"), c.codec) << r.out;
    EXPECT_EQ(JsonField(r.out, "format"), c.label) << r.out;
    EXPECT_EQ(JsonField(r.out, "status"), "complete") << r.out;
    // The file holds what the label says, as ffprobe reads it.
    const int codec = CodecIndex(c.codec);
    ASSERT_GE(codec, 0);
    const int format = FormatIndex(codec, c.label);
    ASSERT_GE(format, 0);
    // Uses the format's index as its position in the list, so the catalogue must keep the two
    // equal.
    const CliFormat& f = InstalledCatalog().at(codec).formats.at(format);
    std::string probed;
    ASSERT_TRUE(
        RunTool("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 " + ShellQuote(dest), &probed));
    // ffprobe prints rate and channels as one line, such as "22050,1". The catalogue's numbers are
    // compared because the label's "22 kHz" has lost the exact rate.
    EXPECT_EQ(probed, std::to_string(f.samplesPerSec) + "," + std::to_string(f.channels) + "\n");
  }
}

TEST_F(CliForms, ListShowsTheShortNames) {
  std::vector<std::string> shortNames;
  for (const CliCodec& c : InstalledCatalog()) shortNames.push_back(c.shortName);
  // Comparing whole vectors fixes the order as well as the names. Other accepted spellings, such
  // as "mulaw" and "lame", are not listed: each codec shows one short name.
  EXPECT_EQ(shortNames, (std::vector<std::string>{"pcm", "ima", "msadpcm", "alaw", "ulaw", "gsm", "g723", "mp3", "mp2",
                                                  "wma1", "wma2", "ac3", "aac", "mp3-all", "aac-all"}));
}

}  // namespace
