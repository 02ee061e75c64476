// A whole conversion through the dialog with the real codecs: source and destination chosen
// with the browse buttons, a codec and a format clicked, "&Encode" pressed; the title shows
// the progress, then "Complete", and the destination decodes.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "dialog_harness.h"
#include "process_runner.h"
#include "res/resource.h"
#include "system/system_registry.h"
#include "temp_dir.h"

namespace {

struct EncodeCase {
  const char* name;
  const char* codec;          // as listed
  const char* formatPrefix;   // the first format whose label starts so is chosen
  const char* ffprobeCodec;
  int channels;
  int sampleRate;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeGuiTest : public ::testing::TestWithParam<EncodeCase> {};

int Find(const std::vector<std::string>& items, const std::string& prefix) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

std::map<std::string, std::string> Probe(const std::string& path) {
  const ProcessResult r = RunShell(
      "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,channels,sample_rate "
      "-show_entries format=duration -of default=noprint_wrappers=1 " + ShellQuote(path));
  std::map<std::string, std::string> values;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

TEST_P(EncodeGuiTest, ConvertsAToneChosenThroughTheDialog) {
  const EncodeCase& c = GetParam();
  InstallSystemRegistry();
  TempDir dir;
  const std::string source = dir.File("tone.wav");
  const std::string dest = dir.File("converted.wav");
  ASSERT_EQ(RunShell("sox -q -n -r 44100 -c 2 -b 16 " + ShellQuote(source) + " synth 2 sine 440 2>&1").status, 0);

  FileDialogScript files;
  files.Answer(source);
  files.Answer(dest);
  MessageBoxRecorder boxes;
  CTestMainDialog dlg;
  std::string caption;
  AfxGetThread()->m_pMainWnd = &dlg;
  RunModal(dlg, [&] {
    ClickButton(dlg, IDC_SOURCE_BROWSE);
    ClickButton(dlg, IDC_DEST_BROWSE);
    const int codec = Find(ListItems(dlg, IDC_CODEC_LIST), c.codec);
    ASSERT_GE(codec, 0) << c.codec << " is not listed";
    ClickListItem(dlg, IDC_CODEC_LIST, codec);
    const int format = Find(ListItems(dlg, IDC_FORMAT_LIST), c.formatPrefix);
    ASSERT_GE(format, 0) << "no format " << c.formatPrefix;
    ClickListItem(dlg, IDC_FORMAT_LIST, format);
    ClickButton(dlg, IDC_ENCODE);
    caption = DialogWidget(dlg)->windowTitle().toStdString();
  });
  AfxGetThread()->m_pMainWnd = nullptr;

  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
  EXPECT_EQ(caption, "Complete");
  ASSERT_GE(dlg.titles.size(), 2u);
  EXPECT_EQ(dlg.titles.back(), "Complete");
  const std::regex percent("[0-9]+ %");
  for (std::size_t i = 0; i + 1 < dlg.titles.size(); ++i)
    EXPECT_TRUE(std::regex_match(dlg.titles[i], percent)) << "title " << i << ": " << dlg.titles[i];

  const auto probe = Probe(dest);
  EXPECT_EQ(probe.count("codec_name") ? probe.at("codec_name") : "", c.ffprobeCodec);
  EXPECT_EQ(probe.count("channels") ? probe.at("channels") : "", std::to_string(c.channels));
  EXPECT_EQ(probe.count("sample_rate") ? probe.at("sample_rate") : "", std::to_string(c.sampleRate));
  // The whole two seconds decode (codec priming adds a little).
  const ProcessResult decoded = RunShell("ffmpeg -v error -i " + ShellQuote(dest) + " -f s16le -ac 1 -ar 8000 - ");
  EXPECT_EQ(decoded.status, 0);
  const double seconds = static_cast<double>(decoded.out.size()) / (2.0 * 8000.0);
  EXPECT_NEAR(seconds, 2.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, EncodeGuiTest,
    ::testing::Values(EncodeCase{"ImaAdpcm", "IMA ADPCM", "Stereo - 44 kHz", "adpcm_ima_wav", 2, 44100},
                      EncodeCase{"Mp3", "MPEG Layer-3", "Stereo - 44 kHz", "mp3", 2, 44100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
