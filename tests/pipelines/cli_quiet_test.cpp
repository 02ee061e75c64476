// libavformat and libavcodec stay quiet from the first probe on: sources for which libavformat
// estimates the duration from the bit rate (and says so on its log) convert through sonafex-cli
// with nothing of libav's on standard error, whether the job completes or fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cli_catalog.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

constexpr char kPcmFormat[] = "Stereo - 44 kHz - 1411 kbps";

struct QuietCase {
  const char* name;
  const char* file;
  const char* command;  // %s is the quoted path
  bool damaged;         // a second of garbage follows: the job may fail, libav must stay quiet
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

const QuietCase kCases[] = {
    {"Ac3", "a.ac3", "ffmpeg -v error -f lavfi -i sine=d=1:r=48000 -ac 2 -c:a ac3 %s", false},
    {"Adts", "a.aac", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a aac -f adts %s", false},
    {"Caf", "a.caf", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a pcm_s16le %s", false},
    {"W64", "a.w64", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a pcm_s16le %s", false},
    {"Mp2", "a.mp2", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a mp2 %s", false},
    {"Mp2Damaged", "a.mp2", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a mp2 %s", true},
};

// libav's log lines name their context ("[mp3 @ 0x5581...] Estimating duration from bitrate").
bool HasLibavLine(const std::string& err) {
  return err.find(" @ 0x") != std::string::npos || err.find("Estimating duration") != std::string::npos;
}

class CliQuiet : public ::testing::TestWithParam<QuietCase> {};

TEST_P(CliQuiet, NothingOfLibavReachesStandardError) {
  const QuietCase& c = GetParam();
  TempDir dir;
  const std::string source = dir.File(c.file);
  char line[512];
  std::snprintf(line, sizeof line, c.command, ("'" + source + "'").c_str());
  ASSERT_EQ(RunProcess({"sh", "-c", line}).status, 0) << line;
  if (c.damaged) {
    std::ofstream out(source, std::ios::binary | std::ios::app);
    for (int i = 0; i < 48000; ++i) out.put(static_cast<char>((i * 7919) ^ (i >> 3)));
  }
  const ProcessResult run =
      RunProcess({CliPath(), source, dir.File("out.wav"), "--codec", "PCM", "--format", kPcmFormat}, {.seconds = 120});
  if (!c.damaged) {
    EXPECT_EQ(run.status, 0) << run.err;
  }
  EXPECT_FALSE(HasLibavLine(run.err)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Sources, CliQuiet, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
