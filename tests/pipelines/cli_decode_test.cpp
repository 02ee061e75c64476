// A compressed WAV file as the source: every catalogue entry's first, a middle and its last
// format, written by sonafex-cli, converts back through the decoder that the render inserts, to
// 16-bit stereo 44.1 kHz PCM and to MP3. The lengths follow the intermediate file ('fact'), and
// the PCM result matches ffmpeg's own decode of that file to at least 30 dB once aligned.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli_catalog.h"
#include "decoded_audio.h"
#include "process_runner.h"
#include "riff_chunks.h"
#include "temp_dir.h"

namespace {

constexpr double kSourceSeconds = 1.0;
constexpr int kPcmRate = 44100;
constexpr double kMinSnrDb = 30.0;

enum class Pick { First, Middle, Last };

std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

// The frames a WAV file states: 'fact' for compressed data, the data chunk's frames for PCM.
long StatedFrames(const std::string& path) {
  const std::vector<std::uint8_t> b = ReadFileBytes(path);
  long fact = -1, pcmFrames = -1;
  unsigned blockAlign = 0, tag = 0;
  for (const RiffChunk& c : RiffChunks(b)) {
    const std::uint8_t* p = &b[c.offset];
    if (c.id == "fmt " && c.size >= 16) {
      tag = p[0] | (p[1] << 8);
      blockAlign = p[12] | (p[13] << 8);
    } else if (c.id == "fact" && c.size >= 4) {
      fact = Le32(p);
    } else if (c.id == "data" && blockAlign > 0) {
      pcmFrames = static_cast<long>(c.statedSize / blockAlign);
    }
  }
  return tag == 1 ? pcmFrames : fact;
}

class CliDecode : public ::testing::TestWithParam<std::tuple<int, Pick>> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    ASSERT_FALSE(dir_->path().empty());
    source_ = dir_->File("tone.wav");
    const ProcessResult sox = RunProcess({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source_, "synth",
                                          std::to_string(kSourceSeconds), "sine", "440", "sine", "660", "gain", "-6"});
    ASSERT_EQ(sox.status, 0) << sox.err;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<TempDir> dir_;
  static std::string source_;
};
std::unique_ptr<TempDir> CliDecode::dir_;
std::string CliDecode::source_;

const CliFormat* Mp3Stereo44() {
  for (const CliCodec& c : InstalledCatalog()) {
    if (c.name != "MPEG Layer-3 (LAME)") continue;
    for (const CliFormat& f : c.formats)
      if (f.channels == 2 && f.samplesPerSec == 44100) return &f;
  }
  return nullptr;
}

// Samples one packet of the format covers, at its own rate (1 for sample-by-sample formats).
long FrameOf(const CliFormat& f) {
  const long ch = f.channels ? f.channels : 1;
  switch (f.formatTag) {
    case 0x0011: return (static_cast<long>(f.blockAlign) - 4 * ch) * 2 / ch + 1;
    case 0x0002: return (static_cast<long>(f.blockAlign) - 7 * ch) * 2 / ch + 2;
    case 0x0031: return 320;
    case 0x0042: return 240;
    case 0x0055: return f.samplesPerSec >= 32000 ? 1152 : 576;
    case 0x0050: return 1152;
    case 0x0160:
    case 0x0161: return 2048;
    case 0x2000: return 1536;
    case 0x00FF: return 1024;
    default: return 1;
  }
}

TEST_P(CliDecode, ConvertsBackToPcmAndMp3WithTheFilesLength) {
  const auto [codecIndex, pick] = GetParam();
  const std::vector<CliCodec>& catalog = InstalledCatalog();
  if (static_cast<std::size_t>(codecIndex) >= catalog.size()) GTEST_SKIP() << "not installed";
  const CliCodec& codec = catalog[static_cast<std::size_t>(codecIndex)];
  ASSERT_FALSE(codec.formats.empty());
  const std::size_t n = codec.formats.size();
  const CliFormat& format = codec.formats[pick == Pick::First ? 0 : pick == Pick::Middle ? n / 2 : n - 1];
  SCOPED_TRACE(codec.name + ": " + format.label);
  const CliFormat* mp3 = Mp3Stereo44();
  ASSERT_NE(mp3, nullptr);

  const std::string stem = dir_->File("c" + std::to_string(codecIndex) + "-" + std::to_string(format.index));
  const std::string inter = stem + ".wav", pcm = stem + "-pcm.wav", mp3Out = stem + "-mp3.wav";
  ProcessResult run = RunProcess(
      {CliPath(), source_, inter, "--codec", std::to_string(codecIndex), "--format", std::to_string(format.index)},
      {.seconds = 120});
  ASSERT_EQ(run.status, 0) << run.err;

  // The intermediate file as a source.
  run =
      RunProcess({CliPath(), inter, pcm, "--codec", "PCM", "--format", "Stereo - 44 kHz - 1411 kbps"}, {.seconds = 120});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunProcess({CliPath(), inter, mp3Out, "--codec", "MPEG Layer-3 (LAME)", "--format", std::to_string(mp3->index)},
                   {.seconds = 120});
  ASSERT_EQ(run.status, 0) << run.err;

  // Its stated length, at 44.1 kHz; the resampler may round by a frame or two.
  const long stated = StatedFrames(inter);
  ASSERT_GT(stated, 0);
  const long expected = std::lround(static_cast<double>(stated) * kPcmRate / format.samplesPerSec);
  const std::vector<std::int16_t> ours = DecodeStereo(pcm, pcm + ".raw");
  const long pcmFrames = static_cast<long>(ours.size() / 2);
  EXPECT_NEAR(pcmFrames, expected, 3) << "PCM result: " << pcmFrames << " frames for " << expected;
  const long mp3Frames = static_cast<long>(DecodeStereo(mp3Out, mp3Out + ".raw").size() / 2);
  EXPECT_GE(mp3Frames, expected - 3) << "MP3 result";
  // LAME's priming, the padding of its last frame and, at times, one more frame at its flush.
  EXPECT_LE(mp3Frames, expected + 1105 + 2 * 1152 + 3) << "MP3 result";

  // Against ffmpeg's own decode of the intermediate file, which keeps the codec's priming.
  const std::vector<std::int16_t> ref = DecodeStereo(inter, inter + ".raw");
  ASSERT_FALSE(ref.empty());
  const long frame44 = FrameOf(format) * kPcmRate / static_cast<long>(format.samplesPerSec);
  const double snr = AlignedSnrDb(ours, ref, 2 * frame44 + 2200);
  RecordProperty("snr_db", std::to_string(snr));
  EXPECT_GE(snr, kMinSnrDb) << "PCM result against ffmpeg's decode";
  std::printf("%-24s %-28s pcm %ld/%ld mp3 %ld snr %.1f dB\n", codec.name.c_str(), format.label.c_str(), pcmFrames,
              expected, mp3Frames, snr);
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, CliDecode,
                         ::testing::Combine(::testing::Range(0, 15),
                                            ::testing::Values(Pick::First, Pick::Middle, Pick::Last)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Pick>>& info) {
                           const Pick p = std::get<1>(info.param);
                           return "Codec" + std::to_string(std::get<0>(info.param)) +
                                  (p == Pick::First    ? "First"
                                   : p == Pick::Middle ? "Middle"
                                                       : "Last");
                         });

}  // namespace
