// The progress in the title when the estimate is 0 (a source under one counted second) and when
// the output far outgrows it: every title is a size or a percentage that did not wrap, and the
// last one before "Complete" is the finished file against the estimate.
#include <sstream>

#include "cli_run.h"
#include "hardening_files.h"

namespace {

std::vector<std::string> Titles(const std::string& err) {
  std::vector<std::string> titles;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("sonafex-cli: ", 0) != 0) titles.push_back(line);
  return titles;
}

TEST(Progress, EstimateOfZeroShowsKilobytes) {
  TempDir folder;
  const std::string source = folder.File("short.wav");
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 16, 0.5));  // 8044 bytes: no whole counted second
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
  // 8-bit mono at 8 kHz: 22 s of audio count as 1 s of the 176000 bytes a second.
  ASSERT_TRUE(hardening::MakeTone(source, 8000, 1, 8, 22.5));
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
