// Every installed codec's first and last format through sonafex-cli on a real WAV file,
// decoded back by ffmpeg: the codec, the channels, the rate and the length must be right.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "cli_catalog.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSourceSeconds = 1.0;

// What ffmpeg calls the codec of each format tag, and the encoder's frame and priming in
// sample frames at the output rate. A WAVE file records no priming or padding, so ffmpeg's
// decoders trim nothing when they read one back, and a decoded file may be longer than its source by the priming and by
// the padding of its last frame; it may be shorter by at most one frame.
struct TagInfo {
  std::string codec;
  long frame;    // samples one packet covers
  long priming;  // samples the encoder puts in front
};

TagInfo InfoFor(const CliFormat& f) {
  const long ch = f.channels ? f.channels : 1;
  const long rate = f.samplesPerSec;
  switch (f.formatTag) {
    case 0x0001: return {f.bitsPerSample == 8 ? "pcm_u8" : "pcm_s16le", 1, 0};
    case 0x0006: return {"pcm_alaw", 1, 0};
    case 0x0007: return {"pcm_mulaw", 1, 0};
    case 0x0011: return {"adpcm_ima_wav", (static_cast<long>(f.blockAlign) - 4 * ch) * 2 / ch + 1, 0};
    case 0x0002: return {"adpcm_ms", (static_cast<long>(f.blockAlign) - 7 * ch) * 2 / ch + 2, 0};
    case 0x0031: return {"gsm_ms", 320, 0};
    case 0x0042: return {"g723_1", 240, 0};
    case 0x0055: return {"mp3", rate >= 32000 ? 1152 : 576, 1105};
    case 0x0050: return {"mp2", 1152, 481};
    case 0x0160:
    case 0x0161: {
      const long frame = rate <= 16000 ? 512 : rate <= 22050 || (f.formatTag == 0x0160 && rate <= 32000) ? 1024 : 2048;
      // The encoder's priming is one frame, and the platform pads the source with one frame of
      // silence so that its last partial frame is not dropped (silentFrameAtEnd in the codec
      // table's framing).
      return {f.formatTag == 0x0160 ? "wmav1" : "wmav2", frame, 2 * frame};
    }
    case 0x2000: return {"ac3", 1536, 256};
    case 0x00FF: return {"aac", 1024, 1024};
    default: return {"?", 0, 0};
  }
}

class CliEncode : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempDir>();
    dir_ = folder_->path();
    ASSERT_FALSE(dir_.empty());
    source_ = dir_ + "/tone.wav";
    // One second of a stereo tone, 440 Hz left and 660 Hz right, at CD rate.
    const ProcessResult sox = RunProcess({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source_, "synth",
                                          std::to_string(kSourceSeconds), "sine", "440", "sine", "660", "gain", "-6"});
    ASSERT_EQ(sox.status, 0) << sox.err;
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static inline std::unique_ptr<TempDir> folder_;
  static std::string dir_, source_;
};
std::string CliEncode::dir_, CliEncode::source_;

std::map<std::string, std::string> ProbeStream(const std::string& path) {
  const ProcessResult r = RunProcess({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=codec_name,channels,sample_rate", "-of", "default=nw=1", path});
  std::map<std::string, std::string> fields;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// Decoded sample frames, counted from ffmpeg's 16-bit output in the stream's own layout.
long DecodedFrames(const std::string& path, unsigned channels, const std::string& raw) {
  const ProcessResult r =
      RunProcess({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", raw});
  if (r.status != 0) return -1;
  return static_cast<long>(fs::file_size(raw) / (2 * channels));
}

TEST_P(CliEncode, DecodesBackWithTheFormatsCodecChannelsRateAndLength) {
  const auto [codecIndex, last] = GetParam();
  const std::vector<CliCodec>& catalog = InstalledCatalog();
  ASSERT_LT(static_cast<std::size_t>(codecIndex), catalog.size());
  const CliCodec& codec = catalog[static_cast<std::size_t>(codecIndex)];
  ASSERT_FALSE(codec.formats.empty()) << codec.name;
  const CliFormat& format = last ? codec.formats.back() : codec.formats.front();
  SCOPED_TRACE(codec.name + ": " + format.label);

  const std::string dest = dir_ + "/out-" + std::to_string(codecIndex) + (last ? "-last" : "-first") + ".wav";
  const ProcessResult run = RunProcess(
      {CliPath(), source_, dest, "--codec", std::to_string(codecIndex), "--format", std::to_string(format.index)});
  ASSERT_EQ(run.status, 0) << run.err;
  // Not a terminal: one title per line, the last one "Complete".
  ASSERT_GE(run.err.size(), 9u);
  EXPECT_EQ(run.err.substr(run.err.size() - 9), "Complete\n") << run.err;

  const TagInfo info = InfoFor(format);
  const auto stream = ProbeStream(dest);
  EXPECT_EQ(stream.count("codec_name") ? stream.at("codec_name") : "", info.codec);
  EXPECT_EQ(stream.count("channels") ? stream.at("channels") : "", std::to_string(format.channels));
  EXPECT_EQ(stream.count("sample_rate") ? stream.at("sample_rate") : "", std::to_string(format.samplesPerSec));

  const long frames = DecodedFrames(dest, format.channels, dest + ".raw");
  const long expected = static_cast<long>(format.samplesPerSec * kSourceSeconds);
  EXPECT_GE(frames, expected - info.frame) << "decoded " << frames << " of " << expected;
  EXPECT_LE(frames, expected + info.priming + info.frame) << "decoded " << frames << " of " << expected;
  if (format.formatTag == 0x0160 || format.formatTag == 0x0161) {
    // FFmpeg's decoder drops the encoder's one frame of priming; the stream goes on to the
    // block that carries the last source frame, where FFmpeg's own encode stops a block short.
    EXPECT_GE(frames, expected) << "decoded " << frames << " of " << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, CliEncode, ::testing::Combine(::testing::Range(0, 13), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           return "Codec" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Last" : "First");
                         });

}  // namespace
