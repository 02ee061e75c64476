// A whole conversion through the dialog with the real codecs: source and destination chosen
// with the browse buttons, a codec and a format clicked, "&Encode" pressed; the title shows
// the progress, then "Complete", and the destination decodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "dialog_harness.h"
#include "full_match.h"
#include "process_runner.h"
#include "res/resource.h"
#include "system/system_registry.h"
#include "temp_dir.h"
#include "wav_builder.h"

namespace {

struct EncodeCase {
  const char* name;
  const char* codec;         // as listed
  const char* formatPrefix;  // the first format whose label starts so is chosen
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
      "-show_entries format=duration -of default=noprint_wrappers=1 " +
      ShellQuote(path));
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
  for (std::size_t i = 0; i + 1 < dlg.titles.size(); ++i)
    EXPECT_TRUE(FullMatch(dlg.titles[i], "[0-9]+ %")) << "title " << i << ": " << dlg.titles[i];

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

INSTANTIATE_TEST_SUITE_P(Codecs, EncodeGuiTest,
                         ::testing::Values(EncodeCase{"ImaAdpcm", "IMA ADPCM", "Stereo - 44 kHz", "adpcm_ima_wav", 2,
                                                      44100},
                                           EncodeCase{"Mp3", "MPEG Layer-3", "Stereo - 44 kHz", "mp3", 2, 44100}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGTERM while the dialog's job runs: the job stops as an aborted one (no message box waits for
// an answer), the dialog closes itself, and the destination is the file it was.
class CSignalledDialog : public CTestMainDialog {
 public:
  void SetWindowText(LPCSTR lpszString) override {
    if (!raised && std::strchr(lpszString, '%') != nullptr) {
      raised = true;
      ::raise(SIGTERM);  // caught while the job runs: only marks the request
    }
    CTestMainDialog::SetWindowText(lpszString);
  }
  bool raised = false;
};

TEST(EncodeGuiStop, SigTermStopsTheJobThenClosesTheDialog) {
  InstallSystemRegistry();
  TempDir dir;
  // Hours of silence (sparse): the job runs until it is stopped.
  const std::string source = dir.File("long.wav");
  constexpr std::uint64_t kData = 1ull << 30;
  const wavetest::Bytes header = wavetest::Riff(
      wavetest::operator+(wavetest::Chunk("fmt ", wavetest::Fmt(1, 2, 44100, 4, 16)), wavetest::Chunk("data", {}, kData)),
      4 + 24 + 8 + kData);
  wavetest::WriteFile(source, header);
  ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(header.size() + kData)), 0);
  const std::string dest = dir.Write("rec.wav", "the user's recording");

  FileDialogScript files;
  files.Answer(source);
  files.Answer(dest);
  MessageBoxRecorder boxes;
  CSignalledDialog dlg;
  bool closedItself = false;
  AfxGetThread()->m_pMainWnd = &dlg;
  RunModal(dlg, [&] {
    ClickButton(dlg, IDC_SOURCE_BROWSE);
    ClickButton(dlg, IDC_DEST_BROWSE);
    const int codec = Find(ListItems(dlg, IDC_CODEC_LIST), "GSM 6.10");
    ASSERT_GE(codec, 0);
    ClickListItem(dlg, IDC_CODEC_LIST, codec);
    ClickListItem(dlg, IDC_FORMAT_LIST, 0);
    ClickButton(dlg, IDC_ENCODE);
    closedItself = !IsOpen(dlg);
  });
  AfxGetThread()->m_pMainWnd = nullptr;

  EXPECT_TRUE(dlg.raised);
  EXPECT_TRUE(closedItself);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text;
  for (const std::string& t : dlg.titles) EXPECT_NE(t, "Complete");
  std::ifstream kept(dest);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's recording");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // nothing left behind
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // caught only while the job ran
}

}  // namespace
