// sonafex-cli -o DIR over many sources: a tree of 25 short files of mixed kinds and one damaged
// file, converted side by side; every good one decodable by ffprobe, one JSON line each, the
// failure named, exit 1; a clash between two destinations refused before any file is written;
// -n; the warning for a destination named like another container; and the README's GNU
// parallel recipe (with this machine as its one host) against one -o call, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_catalog.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A source: its path below the tree and the command that makes it ("OUT" is the path).
struct Made {
  std::string path;
  std::string command;
};

std::vector<Made> Sources() {
  const std::string sox = "sox -n ";
  const std::string tone = " synth 0.6 sine 440";
  const std::string lavfi = "ffmpeg -v error -f lavfi -i sine=f=330:d=0.7:r=";
  std::vector<Made> made = {
      {"wav16.wav", sox + "-r 44100 -c 2 -b 16 OUT" + tone},
      {"wav8.wav", sox + "-r 8000 -c 1 -b 8 OUT" + tone},
      {"wav24.wav", sox + "-r 48000 -c 2 -b 24 OUT" + tone},
      {"float.wav", sox + "-r 32000 -c 1 -e floating-point -b 32 OUT" + tone},
      {"alaw.wav", sox + "-r 8000 -c 1 -e a-law OUT" + tone},
      {"a/flac16.flac", sox + "-r 44100 -c 2 -b 16 OUT" + tone},
      {"a/flac24.flac", sox + "-r 96000 -c 2 -b 24 OUT" + tone},
      {"a/mono.flac", sox + "-r 22050 -c 1 -b 16 OUT" + tone},
      {"a/track.aiff", sox + "-r 44100 -c 2 -b 16 OUT" + tone},
      {"a/speech.au", sox + "-r 8000 -c 1 -e u-law OUT" + tone},
      {"a/b/song.mp3", lavfi + "44100 -ac 2 -c:a libmp3lame -b:a 128k OUT"},
      {"a/b/mono.mp3", lavfi + "22050 -ac 1 -c:a libmp3lame OUT"},
      {"a/b/vorbis.ogg", lavfi + "44100 -ac 2 -c:a libvorbis OUT"},
      {"a/b/speech.opus", lavfi + "48000 -ac 1 -c:a libopus OUT"},
      {"a/b/aac.m4a", lavfi + "44100 -ac 2 -c:a aac OUT"},
      {"a/b/alac.caf", lavfi + "44100 -ac 2 -c:a alac OUT"},
      {"c/pack.wv", lavfi + "44100 -ac 2 -c:a wavpack OUT"},
      {"c/w64.w64", lavfi + "44100 -ac 2 -c:a pcm_s16le OUT"},
      {"c/mka.mka", lavfi + "44100 -ac 2 -c:a flac OUT"},
      {"c/mp2.mp2", lavfi + "44100 -ac 2 -c:a mp2 OUT"},
      {"c/ac3.ac3", lavfi + "48000 -ac 2 -c:a ac3 OUT"},
      {"c/ima.wav", lavfi + "22050 -ac 1 -c:a adpcm_ima_wav OUT"},
      {"c/msadpcm.wav", lavfi + "22050 -ac 2 -c:a adpcm_ms OUT"},
      {"c/gsm.wav", lavfi + "8000 -ac 1 -c:a gsm_ms OUT"},
      {"c/d/deep.flac", sox + "-r 16000 -c 1 -b 16 OUT" + tone},
  };
  return made;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Field(const std::string& json, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = json.find(start);
  if (at == std::string::npos) return "";
  return json.substr(at + start.size(), json.find('"', at + start.size()) - at - start.size());
}

// Every file below root, by its path relative to root.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = Bytes(it->path().string());
  return files;
}

class CliBatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    tree_ = folder_->path() + "/music";
    for (const Made& m : Sources()) {
      const std::string out = tree_ + "/" + m.path;
      fs::create_directories(fs::path(out).parent_path());
      std::string command = m.command;
      command.replace(command.find("OUT"), 3, ShellQuote(out));
      ASSERT_TRUE(RunTool(command)) << command;
    }
    // Damaged: a FLAC header and then noise that no frame starts in.
    std::ofstream(tree_ + "/a/damaged.flac", std::ios::binary) << "fLaC" << std::string(4000, '\x5a');
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string Out(const std::string& name) { return folder_->path() + "/" + name; }

  static TempDir* folder_;
  static std::string tree_;
};

TempDir* CliBatch::folder_ = nullptr;
std::string CliBatch::tree_;

TEST_F(CliBatch, ATreeOfMixedSourcesSideBySideWithOneDamagedFile) {
  const std::string out = Out("converted");
  const ProcessResult r = RunProcess({CliPath(), "-o", out, "-R", "-q", "--json", "-c", "mp3", "-j", "4", tree_}, {120});
  EXPECT_EQ(r.status, 1) << r.err;
  // The failure alone, named, on standard error.
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_EQ(r.err.rfind("sonafex-cli: " + tree_ + "/a/damaged.flac: ", 0), 0u) << r.err;
  const std::vector<std::string> json = Lines(r.out);
  ASSERT_EQ(json.size(), Sources().size() + 1) << r.out;
  std::map<std::string, std::string> status;
  for (const std::string& line : json) status[Field(line, "source")] = Field(line, "status");
  EXPECT_EQ(status[tree_ + "/a/damaged.flac"], "failed");
  for (const Made& m : Sources()) {
    SCOPED_TRACE(m.path);
    EXPECT_EQ(status[tree_ + "/" + m.path], "complete");
    std::string wav = out + "/" + m.path;
    wav = wav.substr(0, wav.rfind('.')) + ".wav";
    // ffprobe decodes every frame (-count_frames): an MP3 stream of at least one frame.
    std::string probed;
    ASSERT_TRUE(RunTool("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 " +
                            ShellQuote(wav),
                        &probed));
    EXPECT_EQ(probed.rfind("mp3,", 0), 0u) << probed;
    EXPECT_GT(std::atoi(probed.c_str() + 4), 0) << probed;
  }
  EXPECT_FALSE(fs::exists(out + "/a/damaged.wav"));

  // Again with -n: every file there is left alone and reported skipped.
  const auto before = Tree(out);
  const ProcessResult again = RunProcess({CliPath(), "-o", out, "-R", "-n", "--json", "-c", "mp3", tree_}, {120});
  EXPECT_EQ(again.status, 1);  // the damaged file still fails
  int skipped = 0;
  for (const std::string& line : Lines(again.out)) skipped += Field(line, "status") == "skipped";
  EXPECT_EQ(skipped, static_cast<int>(Sources().size()));
  EXPECT_EQ(Tree(out), before);
}

TEST_F(CliBatch, TwoSourcesForOneDestinationAreRefusedBeforeAnyFileIsWritten) {
  const std::string out = Out("clash");
  const std::string other = Out("elsewhere");
  fs::create_directories(other);
  ASSERT_TRUE(RunTool("cp " + ShellQuote(tree_ + "/a/b/song.mp3") + " " + ShellQuote(other + "/wav16.mp3")));
  // music/wav16.wav and elsewhere/wav16.mp3 would both be clash/wav16.wav.
  const ProcessResult r = RunProcess({CliPath(), "-o", out, "-c", "pcm", tree_, other + "/wav16.mp3"}, {60});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("would both be written to " + out + "/wav16.wav; nothing was converted"), std::string::npos)
      << r.err;
  EXPECT_TRUE(Tree(out).empty());
  // A destination that is one of the sources, also through another spelling.
  const ProcessResult self = RunProcess({CliPath(), "-o", tree_ + "/./", "-c", "pcm", tree_ + "/wav16.wav"}, {60});
  EXPECT_EQ(self.status, 2);
  EXPECT_NE(self.err.find("which is the source"), std::string::npos) << self.err;
}

TEST_F(CliBatch, NoClobberSkipsASingleJobWithStatus1AndOtherContainersGetAWarning) {
  const std::string dest = Out("kept.wav");
  std::ofstream(dest) << "earlier";
  const ProcessResult r = RunProcess({CliPath(), "-n", "--json", tree_ + "/wav8.wav", dest, "-c", "pcm"}, {60});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Field(r.out, "status"), "skipped");
  EXPECT_EQ(Bytes(dest), "earlier");

  const ProcessResult named = RunProcess({CliPath(), tree_ + "/wav8.wav", Out("song.MP3"), "-c", "mp3"}, {60});
  EXPECT_EQ(named.status, 0) << named.err;
  int warnings = 0;
  for (const std::string& line : Lines(named.err)) warnings += line.rfind("warning: ", 0) == 0;
  EXPECT_EQ(warnings, 1) << named.err;
  EXPECT_NE(named.err.find("a WAV file holding MPEG Layer-3 (LAME) audio, not a mp3 file; a .wav name opens everywhere"),
            std::string::npos)
      << named.err;
}

TEST_F(CliBatch, ASignalStopsTheRunningJobsAndStartsNoOther) {
  // G.723.1 encodes 300 s in seconds: the jobs are still running when the signal comes.
  const std::string dir = Out("slow");
  fs::create_directories(dir);
  std::vector<std::string> sources;
  for (int i = 0; i < 4; ++i) {
    sources.push_back(dir + "/s" + std::to_string(i) + ".wav");
    ASSERT_TRUE(RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(sources.back()) + " synth 300 sine 300"));
  }
  // The batch's parent gets SIGTERM once its first child exists.
  std::string command = ShellQuote(CliPath());
  for (const std::string& s : sources) command += " " + ShellQuote(s);
  const ProcessResult stopped =
      RunShell("set -- " + command + "; \"$1\" -o " + ShellQuote(Out("stopped")) +
                   " -q -j 2 -c g723 \"$2\" \"$3\" \"$4\" \"$5\" & pid=$!; "
                   "while ! pgrep -P $pid >/dev/null; do sleep 0.02; done; kill -TERM $pid; wait $pid; echo $?",
               {60});
  EXPECT_EQ(stopped.out, "143\n") << stopped.err;
  EXPECT_TRUE(Tree(Out("stopped")).empty());                // no job's file is there, aborted or not started
  EXPECT_EQ(Lines(stopped.err).size(), 2u) << stopped.err;  // the two aborted jobs, one line each
}

// The README's command, word for word; its hosts file here names this machine (":") alone.
constexpr char kRecipe[] =
    "find music -type f \\( -name '*.flac' -o -name '*.mp3' -o -name '*.ogg' \\) |\n"
    "  parallel --sshloginfile hosts --rpl '{dest} s:^music/:wav/:; s:\\.[^./]*$:.wav:' \\\n"
    "    --transferfile {} --return {dest} --cleanup \\\n"
    "    'mkdir -p \"$(dirname {dest})\" && sonafex-cli -q --json -c mp3 {} {dest}' > results.jsonl\n";

TEST_F(CliBatch, TheGnuParallelRecipeOnThisMachineGivesTheBytesOfOneBatch) {
  const std::string work = Out("recipe");
  fs::create_directories(work);
  // The tree's FLAC, MP3 and Ogg files, which the recipe takes.
  ASSERT_TRUE(
      RunTool("cp -r " + ShellQuote(tree_) + " " + ShellQuote(work + "/music") + " && cd " + ShellQuote(work + "/music") +
              " && rm a/damaged.flac && find . -type f ! -name '*.flac' ! -name '*.mp3' ! -name '*.ogg' -delete"));
  std::ofstream(work + "/hosts") << ":\n";
  ASSERT_EQ(RunProcess({CliPath(), "-o", work + "/batch", "-R", "-q", "-c", "mp3", work + "/music"}, {120}).status, 0);
  const std::string bin = fs::path(CliPath()).parent_path().string();
  const ProcessResult p =
      RunShell("cd " + ShellQuote(work) + " && export PATH=" + ShellQuote(bin) + ":\"$PATH\" && " + kRecipe, {120});
  ASSERT_EQ(p.status, 0) << p.err;
  const auto batch = Tree(work + "/batch");
  EXPECT_EQ(batch.size(), 7u);
  EXPECT_EQ(Tree(work + "/wav"), batch);
  EXPECT_EQ(Tree(work + "/music").size(), 7u);  // the sources stay
  int complete = 0;
  for (const std::string& line : Lines(Bytes(work + "/results.jsonl"))) complete += Field(line, "status") == "complete";
  EXPECT_EQ(complete, 7);
}

}  // namespace
