// sonafex-cli --list and --list --json against the installed codecs.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_catalog.h"
#include "process_runner.h"

namespace {

// Counts the lines of the plain listing, then rebuilds the same lines from the JSON catalogue and
// compares the two.
TEST(CliListing, FifteenCodecsAndTheirFormatLabels) {
  const ProcessResult r = RunProcess({CliPath(), "--list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::istringstream lines(r.out);
  std::string line;
  int codecs = 0, labels = 0;
  std::vector<std::string> text;
  while (std::getline(lines, line)) {
    text.push_back(line);
    // Four leading spaces mark a format. Any other line counts as a codec, so a heading or a blank
    // line would upset the total of 15.
    if (line.rfind("    ", 0) == 0)
      ++labels;
    else
      ++codecs;
  }
  EXPECT_EQ(codecs, 15);
  EXPECT_EQ(labels, 213);
  EXPECT_EQ(text.front(), "0 PCM [pcm]");

  // The JSON says the same, line for line.
  const std::vector<CliCodec>& catalog = InstalledCatalog();
  ASSERT_EQ(catalog.size(), 15u);
  std::vector<std::string> fromJson;
  std::size_t formats = 0;
  for (const CliCodec& c : catalog) {
    fromJson.push_back(std::to_string(c.index) + " " + c.name + " [" + c.shortName + "]");
    for (const CliFormat& f : c.formats) fromJson.push_back("    " + std::to_string(f.index) + " " + f.label);
    formats += c.formats.size();
  }
  EXPECT_EQ(formats, 213u);
  // Compares text and order together, so a wrong index, name or label in either output fails here.
  EXPECT_EQ(fromJson, text);
}

TEST(CliListing, JsonLabelsFollowTheirNumbers) {
  for (const CliCodec& c : InstalledCatalog()) {
    for (const CliFormat& f : c.formats) {
      char label[128];
      // Integer division drops the remainder: 22050 Hz becomes 22 kHz, and 44100 bytes per second
      // is 352800 bits, shown as 352 kbps.
      std::snprintf(label, sizeof label, "%s - %u kHz - %u kbps", f.channels >= 2 ? "Stereo" : "Mono",
                    f.samplesPerSec / 1000u, (f.avgBytesPerSec * 8u) / 1000u);
      EXPECT_EQ(f.label, label) << c.name;
    }
  }
}

TEST(CliListing, JsonIsValidForAStrictParser) {
  // Python's json module as an independent reader.
  const ProcessResult r =
      RunProcess({"sh", "-c",
                  std::string("\"$0\" --list --json | python3 -c 'import json,sys; d=json.load(sys.stdin); "
                              "print(len(d), sum(len(c[\"formats\"]) for c in d))'"),
                  CliPath()});
  // A pipeline's status is that of its last command, here python3. A failure of the program itself
  // shows only through JSON that does not parse or totals that differ.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "15 213\n");
}

}  // namespace
