// Outputs as the strictest readers see them: a short output has the classic header ('fmt ' at
// byte 12), and mplayer's own WAV demuxer (not its libavformat one), which finds nothing in a
// file whose 'fmt ' comes later, decodes it to the length that ffmpeg decodes. FFmpeg's reader
// takes the stream's length from 'fact' for AC-3 and AAC at any bit rate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_catalog.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct PlayerCase {
  const char* name;
  const char* codec;  // the catalogue's name
  int format;         // its "Mono - 8 kHz" format
  long slack;         // decoded frames past the source's: the encoder's priming and last frame
};

void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.name; }

const PlayerCase kPlayers[] = {
    {"Pcm", "PCM", 2, 0},
    {"ImaAdpcm", "IMA ADPCM", 0, 505},
    {"Gsm", "GSM 6.10", 0, 320},
    {"Mp3", "MPEG Layer-3 (LAME)", 0, 1105 + 2 * 576},
};

// The sample frames of a WAV file that mplayer or ffmpeg decoded to.
long FramesOfDecodedWav(const std::string& path) {
  const ProcessResult r = RunProcess({"sox", "--i", "-s", path});
  return r.status == 0 ? std::stol(r.out) : -1;
}

std::string FirstBytes(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

class CliPlayers : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(CliPlayers, MplayersWavDemuxerReadsTheClassicHeaderToTheRightLength) {
  const PlayerCase& c = GetParam();
  if (RunProcess({"sh", "-c", "command -v mplayer"}).status != 0) GTEST_SKIP() << "mplayer is not installed";
  TempDir dir;
  const std::string source = dir.File("tone.wav"), dest = dir.File("out.wav");
  constexpr long kSourceFrames = 8000;  // one second at 8 kHz
  ASSERT_EQ(RunProcess({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", source, "synth", "1", "sine", "440"}).status,
            0);

  // The catalogue's format, checked to be the one the case means.
  const std::vector<CliCodec>& catalog = InstalledCatalog();
  const CliCodec* codec = nullptr;
  for (const CliCodec& k : catalog)
    if (k.name == c.codec) codec = &k;
  ASSERT_NE(codec, nullptr) << c.codec;
  ASSERT_LT(static_cast<std::size_t>(c.format), codec->formats.size());
  const CliFormat& format = codec->formats[static_cast<std::size_t>(c.format)];
  ASSERT_EQ(format.samplesPerSec, 8000u);
  ASSERT_EQ(format.channels, 1u);

  const ProcessResult run =
      RunProcess({CliPath(), source, dest, "--codec", c.codec, "--format", std::to_string(c.format)}, {.seconds = 60});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string head = FirstBytes(dest, 16);
  ASSERT_EQ(head.size(), 16u);
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  EXPECT_EQ(head.substr(8, 8), "WAVEfmt ");

  const std::string byMplayer = dir.File("mplayer.wav"), byFfmpeg = dir.File("ffmpeg.wav");
  const ProcessResult played =
      RunProcess({"mplayer", "-really-quiet", "-noconsolecontrols", "-nolirc", "-demuxer", "audio", "-vo", "null", "-vc",
                  "null", "-ao", "pcm:fast:file=" + byMplayer, dest},
                 {.seconds = 60});
  ASSERT_EQ(played.status, 0) << played.err;
  ASSERT_TRUE(fs::exists(byMplayer)) << played.err;
  ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-y", "-i", dest, "-c:a", "pcm_s16le", byFfmpeg}).status, 0);

  const long mplayerFrames = FramesOfDecodedWav(byMplayer);
  const long ffmpegFrames = FramesOfDecodedWav(byFfmpeg);
  EXPECT_EQ(mplayerFrames, ffmpegFrames);
  EXPECT_GE(mplayerFrames, kSourceFrames);
  EXPECT_LE(mplayerFrames, kSourceFrames + c.slack);
}

INSTANTIATE_TEST_SUITE_P(Formats, CliPlayers, ::testing::ValuesIn(kPlayers),
                         [](const auto& param) { return std::string(param.param.name); });

// FFmpeg's reader drops a 'fact' count that makes more than wBitsPerSample + 1 bits a sample:
// with 0 there it estimated these from the bit rate.
struct FactCase {
  const char* name;
  const char* codec;
  const char* format;  // the catalogue's label
  const char* rate;
};

void PrintTo(const FactCase& c, std::ostream* os) { *os << c.name; }

const FactCase kFactCases[] = {
    {"Ac3At32k", "AC-3 (A/52)", "Stereo - 32 kHz - 192 kbps", "32000"},
    {"Ac3At48k", "AC-3 (A/52)", "Stereo - 48 kHz - 640 kbps", "48000"},
    {"AacAt48k", "AAC (ADTS)", "Stereo - 48 kHz - 320 kbps", "48000"},
};

class CliFact : public ::testing::TestWithParam<FactCase> {};

TEST_P(CliFact, FfprobeTakesTheLengthFromFact) {
  const FactCase& c = GetParam();
  TempDir dir;
  const std::string source = dir.File("tone.wav"), dest = dir.File("out.wav");
  // Half a second at the output's rate: 'fact' counts exactly these frames.
  ASSERT_EQ(RunProcess({"sox", "-n", "-r", c.rate, "-c", "2", "-b", "16", source, "synth", "0.5", "sine", "440"}).status,
            0);
  const ProcessResult run =
      RunProcess({CliPath(), source, dest, "--codec", c.codec, "--format", c.format}, {.seconds = 60});
  ASSERT_EQ(run.status, 0) << run.err;
  const ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of", "csv=p=0", dest});
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.out.substr(0, probe.out.find('\n')), std::to_string(std::stol(c.rate) / 2));
}

INSTANTIATE_TEST_SUITE_P(Formats, CliFact, ::testing::ValuesIn(kFactCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
