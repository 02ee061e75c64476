// sonafex-cli's answers to wrong arguments and to jobs that cannot produce their output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_catalog.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder and a newly made tone, so a test may damage the source
// or leave outputs behind without touching the next one.
class CliErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    source_ = dir_ + "/tone.wav";
    // Half a second at 8000 Hz is 4000 frames of 16-bit mono. ASSERT stops here when sox fails, so
    // no test body runs without a source.
    const ProcessResult sox =
        RunProcess({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", source_, "synth", "0.5", "sine", "440"});
    ASSERT_EQ(sox.status, 0) << sox.err;
  }
  // Counts newline characters, so a last line without one is not counted.
  static int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

  TempDir folder_;
  // Must stay below folder_: members are initialised in the order they are declared, and this one
  // reads folder_'s path.
  const std::string dir_ = folder_.path();
  std::string source_;
};

// Bad values, missing or surplus operands, an unknown option and an empty command line must all
// give status 2, which keeps them apart from the status 1 of a job that fails.
TEST_F(CliErrors, WrongCodecOrFormatOrArgumentsExitWith2BeforeAnyJob) {
  const std::string dest = dir_ + "/out.wav";
  const std::vector<std::vector<std::string>> cases = {
      {source_, dest, "--codec", "15", "--format", "0"},
      {source_, dest, "--codec", "No Such Codec", "--format", "0"},
      {source_, dest, "--codec", "0", "--format", "20"},
      {source_, dest, "--codec", "pcm", "--format", "Stereo - 1 kHz - 1 kbps"},
      {source_, dest, "--codec", "-1", "--format", "0"},
      {source_, dest, "--format", "0"},
      {source_, dest, "--codec", "0", "--bitrate", "5"},  // no format: --codec alone now picks one
      {source_, "--codec", "0", "--format", "0"},
      {source_, dest, "extra", "--codec", "0", "--format", "0"},
      {"--bogus"},
      {},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {CliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Brackets keep the argument boundaries visible in a failure message, as in [--codec] [No Such
    // Codec].
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("sonafex-cli: "), std::string::npos) << r.err;
    // All cases share dest, so a file left by one of them would make the later ones fail as well.
    EXPECT_FALSE(fs::exists(dest));
  }
}

TEST_F(CliErrors, NamesAndLabelsSelectLikeIndices) {
  // "pcm" matches "PCM" whatever the case; a label is taken as --list prints it.
  const CliFormat& f = InstalledCatalog().at(0).formats.at(3);
  const std::string byName = dir_ + "/by-name.wav";
  const std::string byIndex = dir_ + "/by-index.wav";
  ASSERT_EQ(RunProcess({CliPath(), source_, byName, "--codec", "pcm", "--format", f.label}).status, 0);
  // Index 3 must name the format whose label was read above. The = spelling of both options is
  // covered here too.
  ASSERT_EQ(RunProcess({CliPath(), source_, byIndex, "--codec=0", "--format=3"}).status, 0);
  std::ifstream a(byName, std::ios::binary), b(byIndex, std::ios::binary);
  const std::string bytesA((std::istreambuf_iterator<char>(a)), {}), bytesB((std::istreambuf_iterator<char>(b)), {});
  // Files that could not be read give empty strings, which would compare equal.
  EXPECT_FALSE(bytesA.empty());
  EXPECT_EQ(bytesA, bytesB);
}

TEST_F(CliErrors, MissingSourceExitsWith1AndOneLine) {
  const ProcessResult r =
      RunProcess({CliPath(), dir_ + "/missing.wav", dir_ + "/out.wav", "--codec", "0", "--format", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_EQ(r.err, "sonafex-cli: The system cannot find the file specified.\n");
}

TEST_F(CliErrors, SourceThatIsNotWavSaysSo) {
  const std::string text = dir_ + "/notes.wav";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // program starts.
  std::ofstream(text) << "not audio at all, just some words in a file that is long enough\n";
  const std::string dest = dir_ + "/out.wav";
  std::ofstream(dest) << "earlier output";
  const ProcessResult r = RunProcess({CliPath(), text, dest, "--codec", "0", "--format", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sonafex-cli: The source is neither a WAV file nor an audio file in a format that can be read.\n");
  std::ifstream kept(dest);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "earlier output");  // a failed job keeps it
}

// Three spellings of one file: the identical path, a symbolic link, and a path with "./" in it.
// Comparing path strings would catch only the first.
TEST_F(CliErrors, SameFileIsRefusedAndTheSourceKept) {
  const auto size = fs::file_size(source_);
  fs::create_symlink(source_, dir_ + "/alias.wav");
  for (const std::string& dest : {source_, dir_ + "/alias.wav", dir_ + "/./tone.wav"}) {
    SCOPED_TRACE(dest);
    const ProcessResult r = RunProcess({CliPath(), source_, dest, "--codec", "0", "--format", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sonafex-cli: The source and the destination are the same file.\n");
    // Checked after every attempt, since a destination opened for writing would cut the source to
    // nothing.
    EXPECT_EQ(fs::file_size(source_), size);
  }
}

TEST_F(CliErrors, HelpAndVersion) {
  const ProcessResult version = RunProcess({CliPath(), "--version"});
  EXPECT_EQ(version.status, 0);
  // The macro has to be a string literal, because it is joined to its neighbours at compile time.
  EXPECT_EQ(version.out, "sonafex-cli " SONAFEX_VERSION "\n");
  const ProcessResult help = RunProcess({CliPath(), "--help"});
  EXPECT_EQ(help.status, 0);
  // rfind from position 0 can match only at the start, so this is a "starts with" test.
  EXPECT_EQ(help.out.rfind("Usage: sonafex-cli", 0), 0u);
}

}  // namespace
