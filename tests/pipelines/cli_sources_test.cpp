// Sources that are not WAV files, made here by ffmpeg and sox, convert through sonafex-cli
// (file source -> demultiplexer -> decoder -> codec) to 16-bit stereo 44.1 kHz PCM and to MP3
// with the source's length within the codec's framing, and the PCM result matches ffmpeg's own
// decode of the source to at least 30 dB. Damaged sources complete with what can be decoded or
// fail with one message; an image named .wav fails with one message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "riff_chunks.h"
#include "cli_catalog.h"
#include "decoded_audio.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

constexpr int kRate = 44100;
constexpr double kMinSnrDb = 30.0;
constexpr char kPcmFormat[] = "Stereo - 44 kHz - 1411 kbps";
constexpr char kMp3Codec[] = "MPEG Layer-3 (LAME)";

struct SourceCase {
  const char* name;
  const char* file;     // its extension tells ffmpeg and sox what to write
  const char* command;  // %s is the quoted path
  int frame;            // the codec's frame at the source's rate: how far its length may differ
  int rate;             // the source's rate
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

const SourceCase kSources[] = {
    {"Flac16Stereo44k", "a.flac", "ffmpeg -v error -f lavfi -i sine=f=440:d=1 -ac 2 -sample_fmt s16 %s", 1, 44100},
    {"Flac24Mono96k", "a.flac", "sox -n -r 96000 -b 24 -c 1 %s synth 1 sine 440", 1, 96000},
    {"Mp3CbrStereo", "a.mp3", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a libmp3lame -b:a 128k %s", 1152, 44100},
    {"Mp3VbrMono22k", "a.mp3", "ffmpeg -v error -f lavfi -i sine=d=1:r=22050 -c:a libmp3lame -q:a 4 %s", 576, 22050},
    {"OggVorbis48k", "a.ogg", "ffmpeg -v error -f lavfi -i sine=d=1:r=48000 -ac 2 -c:a libvorbis %s", 2048, 48000},
    {"Opus", "a.opus", "ffmpeg -v error -f lavfi -i sine=d=1:r=48000 -ac 2 -c:a libopus %s", 960, 48000},
    {"Aiff22k", "a.aiff", "sox -n -r 22050 -b 16 -c 2 %s synth 1 sine 440", 1, 22050},
    {"Aifc11k", "a.aifc", "sox -n -r 11025 -b 16 -c 1 %s synth 1 sine 440", 1, 11025},
    {"CafAlac", "a.caf", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a alac %s", 4096, 44100},
    {"W64Pcm24", "a.w64", "sox -n -r 48000 -b 24 -c 2 %s synth 1 sine 440", 1, 48000},
    {"AuMuLaw8k", "a.au", "sox -n -r 8000 -e mu-law -c 1 %s synth 1 sine 440", 1, 8000},
    {"M4aAac51", "a.m4a", "ffmpeg -v error -f lavfi -i sine=d=1:r=48000 -af aformat=channel_layouts=5.1 -c:a aac %s",
     1024, 48000},
    {"WavPack", "a.wv", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a wavpack %s", 1, 44100},
};

const CliFormat* Mp3Stereo44() {
  for (const CliCodec& c : InstalledCatalog()) {
    if (c.name != kMp3Codec) continue;
    for (const CliFormat& f : c.formats)
      if (f.channels == 2 && f.samplesPerSec == kRate) return &f;
  }
  return nullptr;
}

bool Shell(const std::string& command) { return RunProcess({"sh", "-c", command}).status == 0; }

std::string Make(const TempDir& dir, const std::string& file, const char* command) {
  const std::string path = dir.File(file);
  char line[512];
  std::snprintf(line, sizeof line, command, ("'" + path + "'").c_str());
  return Shell(line) ? path : std::string();
}

ProcessResult Convert(const std::string& source, const std::string& dest, const std::string& codec,
                      const std::string& format) {
  return RunProcess({CliPath(), source, dest, "--codec", codec, "--format", format}, {.seconds = 120});
}

class CliSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(CliSources, ConvertToPcmAndMp3WithTheSourcesLength) {
  const SourceCase& c = GetParam();
  TempDir dir;
  const std::string source = Make(dir, c.file, c.command);
  ASSERT_FALSE(source.empty()) << c.command;
  const CliFormat* mp3 = Mp3Stereo44();
  ASSERT_NE(mp3, nullptr);
  const std::string pcm = dir.File("pcm.wav"), mp3Out = dir.File("mp3.wav");
  ProcessResult run = Convert(source, pcm, "PCM", kPcmFormat);
  ASSERT_EQ(run.status, 0) << run.err;
  run = Convert(source, mp3Out, kMp3Codec, std::to_string(mp3->index));
  ASSERT_EQ(run.status, 0) << run.err;

  // The source's length as ffmpeg decodes it, at 44.1 kHz.
  const std::vector<std::int16_t> ref = DecodeStereo(source, dir.File("ref.raw"), kRate);
  ASSERT_FALSE(ref.empty());
  const long expected = static_cast<long>(ref.size() / 2);
  const long frame = static_cast<long>(c.frame) * kRate / c.rate;
  const std::vector<std::int16_t> ours = DecodeStereo(pcm, dir.File("pcm.raw"), kRate);
  const long pcmFrames = static_cast<long>(ours.size() / 2);
  EXPECT_NEAR(pcmFrames, expected, frame + 3) << "PCM result";
  const long mp3Frames = static_cast<long>(DecodeStereo(mp3Out, dir.File("mp3.raw"), kRate).size() / 2);
  EXPECT_GE(mp3Frames, expected - frame - 3) << "MP3 result";
  // LAME's priming and the padding of its last frame, at times one frame more at its flush.
  EXPECT_LE(mp3Frames, expected + frame + 1105 + 2 * 1152 + 3) << "MP3 result";

  const double snr = AlignedSnrDb(ours, ref, frame + 2200);
  EXPECT_GE(snr, kMinSnrDb) << "PCM result against ffmpeg's decode of the source";
  std::printf("%-18s pcm %ld/%ld mp3 %ld snr %.1f dB\n", c.name, pcmFrames, expected, mp3Frames, snr);
}

INSTANTIATE_TEST_SUITE_P(Formats, CliSources, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int Lines(const std::string& s) {
  int n = 0;
  for (char ch : s) n += ch == '\n';
  return n;
}

// Ends with what could be decoded and exit status 0, or with one message and status 1.
void ExpectCompletesOrOneMessage(const ProcessResult& r, const std::string& dest, long wholeFrames, long atLeast) {
  ASSERT_FALSE(r.timedOut);
  if (r.status == 0) {
    TempDir scratch;
    const long frames = static_cast<long>(DecodeStereo(dest, scratch.File("out.raw"), kRate).size() / 2);
    EXPECT_GE(frames, atLeast);
    EXPECT_LE(frames, wholeFrames + 1152);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
  }
}

TEST(CliDamagedSources, TruncatedFlacConvertsWhatIsThere) {
  TempDir dir;
  const std::string whole = Make(dir, "whole.flac", "ffmpeg -v error -f lavfi -i anoisesrc=d=2:a=0.3 -ac 2 %s");
  ASSERT_FALSE(whole.empty());
  auto bytes = ReadFileBytes(whole);
  bytes.resize(bytes.size() / 2);
  const std::string cut = dir.File("cut.flac"), dest = dir.File("out.wav");
  WriteAll(cut, bytes);
  const ProcessResult r = Convert(cut, dest, "PCM", kPcmFormat);
  EXPECT_EQ(r.status, 0) << r.err;  // FLAC frames stand alone: the first half decodes
  ExpectCompletesOrOneMessage(r, dest, 2 * kRate, kRate * 4 / 10);
}

TEST(CliDamagedSources, Mp3WithADamagedMiddleCompletesOrSaysSo) {
  TempDir dir;
  const std::string path = Make(dir, "damaged.mp3", "ffmpeg -v error -f lavfi -i sine=d=3 -c:a libmp3lame -b:a 128k %s");
  ASSERT_FALSE(path.empty());
  auto bytes = ReadFileBytes(path);
  std::uint32_t x = 7;
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
    bytes[i] = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 24);
  WriteAll(path, bytes);
  const std::string dest = dir.File("out.wav");
  ExpectCompletesOrOneMessage(Convert(path, dest, "PCM", kPcmFormat), dest, 3 * kRate, 2 * kRate);
}

TEST(CliDamagedSources, PngNamedWavGetsOneMessage) {
  TempDir dir;
  const std::string png = dir.File("picture.wav"), dest = dir.File("out.wav");
  ASSERT_TRUE(Shell("ffmpeg -v error -f lavfi -i color=blue:s=32x32 -frames:v 1 -f image2 -c:v png '" + png + "'"));
  const ProcessResult r = Convert(png, dest, "PCM", kPcmFormat);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sonafex-cli: The source is an image, not an audio file.\n");
}

}  // namespace
