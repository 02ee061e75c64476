// The progress in the title. The estimate is the duration the source states at the output
// format's byte rate, so whatever the source's own format the percentages stay near 100 at
// most and reach it before "Complete"; on CD audio that is what the old formula (176000 source
// bytes a second) gave. A source that states no duration falls back to that formula: when it
// gives 0 (under one counted second) the title shows kilobytes, and when the output far
// outgrows it the percentage goes on up without wrapping.
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli_run.h"
#include "hardening_files.h"
#include "riff_chunks.h"

namespace {

std::vector<std::string> Titles(const std::string& err) {
  std::vector<std::string> titles;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("sonafex-cli: ", 0) != 0) titles.push_back(line);
  return titles;
}

// The percentages before "Complete"; fails the test for a title that is not one.
std::vector<long> Percentages(const std::vector<std::string>& titles) {
  std::vector<long> percents;
  for (std::size_t i = 0; i + 1 < titles.size(); ++i) {
    const std::string& t = titles[i];
    if (t.size() < 3 || t.compare(t.size() - 2, 2, " %") != 0) {
      ADD_FAILURE() << "not a percentage: " << t;
      continue;
    }
    percents.push_back(std::stol(t));
  }
  return percents;
}

bool MakeWithFfmpeg(const std::string& path, const std::string& codecArgs, double seconds, int rate, int channels) {
  return RunTool("ffmpeg -v error -y -f lavfi -i sine=f=440:r=" + std::to_string(rate) + ":d=" + std::to_string(seconds) +
                 " -ac " + std::to_string(channels) + " " + codecArgs + " " + ShellQuote(path));
}

// IMA ADPCM at 8 kHz mono that states no length: its 'fact' chunk renamed to "JUNK" (which
// readers pass over) and its byte rate 0, as some writers leave them.
bool MakeImaWithoutLength(const std::string& path, double seconds) {
  if (!MakeWithFfmpeg(path, "-c:a adpcm_ima_wav", seconds, 8000, 1)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  bool fact = false;
  for (const RiffChunk& c : RiffChunks(b)) {
    if (c.id == "fmt " && c.size >= 16) std::memset(&b[c.offset + 8], 0, 4);  // nAvgBytesPerSec
    if (c.id == "fact") {
      b.replace(c.offset - 8, 4, "JUNK");
      fact = true;
    }
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
  return fact;
}

struct ProgressCase {
  const char* name;
  std::function<bool(const std::string& path)> make;  // a source of about 3 seconds
  const char* extension;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

const ProgressCase kProgressCases[] = {
    {"Wav8kMono", [](const std::string& p) { return hardening::MakeTone(p, 8000, 1, 16, 3); }, ".wav"},
    {"Wav48k24Bit", [](const std::string& p) { return hardening::MakeTone(p, 48000, 2, 24, 3); }, ".wav"},
    {"CdAudio", [](const std::string& p) { return hardening::MakeTone(p, 44100, 2, 16, 3); }, ".wav"},
    {"Flac", [](const std::string& p) { return MakeWithFfmpeg(p, "-c:a flac", 3, 44100, 2); }, ".flac"},
    {"Mp3", [](const std::string& p) { return MakeWithFfmpeg(p, "-c:a libmp3lame -b:a 128k", 3, 44100, 2); }, ".mp3"},
    {"ImaAdpcm", [](const std::string& p) { return MakeWithFfmpeg(p, "-c:a adpcm_ima_wav", 3, 22050, 1); }, ".wav"},
};

class ProgressOfTheSource : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressOfTheSource, StaysNearAHundredAndGetsThereBeforeComplete) {
  const ProgressCase& c = GetParam();
  TempDir folder;
  const std::string source = folder.File(std::string("source") + c.extension);
  ASSERT_TRUE(c.make(source));
  const struct {
    const char* label;
    unsigned long long avgBytesPerSec;
  } formats[] = {{"Stereo - 44 kHz - 1411 kbps", 176400}, {"Mono - 8 kHz - 64 kbps", 8000}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.label);
    const ProcessResult r = RunCli(source, folder.File("out.wav"), "PCM", format.label);
    ExpectCompleted(r);
    const std::vector<std::string> titles = Titles(r.err);
    ASSERT_GE(titles.size(), 2u) << r.err;
    EXPECT_EQ(titles.back(), "Complete");
    const std::vector<long> percents = Percentages(titles);
    ASSERT_FALSE(percents.empty()) << r.err;
    for (long p : percents) EXPECT_LE(p, 105) << r.err;
    EXPECT_GE(percents.back(), 80) << r.err;
    if (std::string(c.name) == "CdAudio") {
      // What the dialog showed before, with 176000 source bytes counted as a second.
      const unsigned long long estimate = hardening::FingerprintOf(source).size / 176000 * format.avgBytesPerSec;
      EXPECT_EQ(percents.back(),
                static_cast<long>(hardening::FingerprintOf(folder.File("out.wav")).size * 100 / estimate));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ProgressOfTheSource, ::testing::ValuesIn(kProgressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Progress, EstimateOfZeroShowsKilobytes) {
  TempDir folder;
  const std::string source = folder.File("short.wav");
  ASSERT_TRUE(MakeImaWithoutLength(source, 0.5));  // no stated length, no whole counted second
  const std::string dest = folder.File("out.wav");
  const ProcessResult r = RunCli(source, dest, "PCM", "Stereo - 48 kHz - 1536 kbps");
  ExpectCompleted(r);
  const std::vector<std::string> titles = Titles(r.err);
  ASSERT_GE(titles.size(), 2u) << r.err;
  EXPECT_EQ(titles.back(), "Complete");
  const long long size = hardening::FingerprintOf(dest).size;
  EXPECT_EQ(titles[titles.size() - 2], std::to_string(size / 1024) + " KB");
}

TEST(Progress, FarAboveAHundredPercent) {
  TempDir folder;
  const std::string source = folder.File("slow.wav");
  // IMA ADPCM at 8 kHz mono, about 4 KB a second, with no stated length: 44 s of audio count as
  // 1 s of the 176000 bytes a second.
  ASSERT_TRUE(MakeImaWithoutLength(source, 44));
  ASSERT_EQ(hardening::FingerprintOf(source).size / 176000, 1u);
  const std::string dest = folder.File("out.wav");
  const ProcessResult r = RunCli(source, dest, "PCM", "Stereo - 48 kHz - 1536 kbps");
  ExpectCompleted(r);
  const std::vector<std::string> titles = Titles(r.err);
  ASSERT_GE(titles.size(), 2u) << r.err;
  EXPECT_EQ(titles.back(), "Complete");
  const unsigned long long size = hardening::FingerprintOf(dest).size;
  const unsigned long long estimate = 1 * 192000;
  EXPECT_EQ(titles[titles.size() - 2], std::to_string(size * 100 / estimate) + " %");
  EXPECT_GT(size * 100 / estimate, 2000u);
}

}  // namespace
