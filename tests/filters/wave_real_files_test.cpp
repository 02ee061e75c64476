// The WAVE header parser against real files written by sox and ffmpeg during the test.
#include <gtest/gtest.h>

#include "filters/wave_header_parser.h"
#include "process_runner.h"
#include "temp_dir.h"
#include "wav_builder.h"

namespace {

using namespace wavetest;

// Runs a sox or ffmpeg command that writes one WAVE file into a temporary folder, parses the bytes
// with ParseWaveHeader and compares the result with the figures in the case table. The same file
// then goes to sox for its frame count, if it is plain RIFF with PCM or float samples, and to
// ffprobe for its rate and channels, so the parser is also held against independent readers. The
// tools must be on the path, since a failed command fails the case.
struct RealFile {
  const char* name;
  const char* command;  // %OUT% is replaced by the output path
  WORD channels;
  DWORD rate;
  // What Frames() must return: whole blocks of blockAlign bytes, which for a compressed tag are
  // not single samples.
  std::uint64_t frames;
  WORD blockAlign;
  WORD sampleTag;  // PCM 1, float 3, or the compressed tag
  WaveContainer container = WaveContainer::Riff;
};

// Found by gtest through argument-dependent lookup, so a failing case is printed by its name
// rather than as raw bytes.
void PrintTo(const RealFile& c, std::ostream* os) { *os << c.name; }

// For PCM and float, frames are rate times duration and blockAlign is channels times bytes per
// sample: 48000 * 0.25 = 12000 frames of 3 * 3 = 9 bytes. The IMA ADPCM row counts blocks instead:
// a mono block of 256 bytes holds 505 samples, so 8000 samples fill 16 blocks, the last one
// partly.
const RealFile kFiles[] = {
    {"Sox8BitMono8k", "sox -n -r 8000 -b 8 -c 1 %OUT% synth 0.1 sine 440", 1, 8000, 800, 1, 1},
    {"Sox16BitStereo44k", "sox -n -r 44100 -b 16 -c 2 %OUT% synth 0.5 sine 440", 2, 44100, 22050, 4, 1},
    {"Sox24BitThreeChannels48k", "sox -n -r 48000 -b 24 -c 3 %OUT% synth 0.25 sine 440", 3, 48000, 12000, 9, 1},
    {"Sox32BitFourChannels96k", "sox -n -r 96000 -b 32 -c 4 %OUT% synth 0.1 sine 440", 4, 96000, 9600, 16, 1},
    {"SoxFloat32Stereo", "sox -n -r 44100 -e floating-point -b 32 -c 2 %OUT% synth 0.1 sine 440", 2, 44100, 4410, 8, 3},
    {"SoxFloat64Mono", "sox -n -r 22050 -e floating-point -b 64 -c 1 %OUT% synth 0.1 sine 440", 1, 22050, 2205, 8, 3},
    {"SoxZeroFrames", "sox -n -r 8000 -b 16 -c 1 %OUT% trim 0 0", 1, 8000, 0, 2, 1},
    {"SoxAlaw", "sox -n -r 8000 -e a-law -c 1 %OUT% synth 0.1 sine 440", 1, 8000, 800, 1, 6},
    {"SoxImaAdpcm", "sox -n -r 8000 -e ima-adpcm -c 1 %OUT% synth 1 sine 440", 1, 8000, 16, 256, 0x11},
    {"FfmpegU8", "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=11025:duration=0.2 -c:a pcm_u8 -y %OUT%", 1, 11025,
     2205, 1, 1},
    {"FfmpegEightChannels192k",
     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=192000:duration=0.05 -ac 8 -c:a pcm_s16le -y %OUT%", 8, 192000,
     9600, 16, 1},
    {"FfmpegS32Stereo",
     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=32000:duration=0.1 -ac 2 -c:a pcm_s32le -y %OUT%", 2, 32000,
     3200, 8, 1},
    {"FfmpegF64", "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=48000:duration=0.1 -c:a pcm_f64le -y %OUT%", 1,
     48000, 4800, 8, 3},
    {"FfmpegRf64",
     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=44100:duration=0.1 -rf64 always -c:a pcm_s24le -y %OUT%", 1,
     44100, 4410, 3, 1, WaveContainer::Rf64},
    {"FfmpegListInfo",
     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=16000:duration=0.1 -metadata title=Tone -metadata artist=Me -c:a pcm_s16le -y %OUT%",
     1, 16000, 1600, 2, 1},
    {"FfmpegOneFrame",
     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=8000 -af atrim=end_sample=1 -c:a pcm_s16le -y %OUT%", 1, 8000, 1,
     2, 1},
    {"FfmpegMulaw", "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=8000:duration=0.1 -c:a pcm_mulaw -y %OUT%", 1,
     8000, 800, 1, 7},
};

class RealFileCase : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealFileCase, ParsesToTheRightFormatAndLength) {
  const RealFile& f = GetParam();
  TempDir dir;
  // The space in the name makes the case depend on ShellQuote: unquoted, the shell would split the
  // path into two arguments.
  const std::string out = dir.File("in put.wav");
  std::string cmd = f.command;
  // The 5 is the length of %OUT%. A command without the placeholder would make replace throw,
  // because find would return npos.
  cmd.replace(cmd.find("%OUT%"), 5, ShellQuote(out));
  ASSERT_TRUE(RunTool(cmd)) << cmd;
  const Bytes bytes = ReadFile(out);
  CMemoryByteSource src(bytes.data(), bytes.size());
  WaveStreamInfo info;
  ASSERT_EQ(ParseWaveHeader(src, &info), S_OK);
  EXPECT_EQ(info.container, f.container);
  EXPECT_EQ(info.channels, f.channels);
  EXPECT_EQ(info.samplesPerSec, f.rate);
  EXPECT_EQ(info.blockAlign, f.blockAlign);
  EXPECT_EQ(info.sampleTag, f.sampleTag);
  EXPECT_EQ(info.Frames(), f.frames);
  // The audio range must lie inside the file, whatever sizes the header states.
  EXPECT_LE(info.dataOffset + info.dataLength, bytes.size());

  // sox counts the same frames in PCM and float files.
  if ((f.sampleTag == 1 || f.sampleTag == 3) && f.container == WaveContainer::Riff) {
    std::string samples;
    ASSERT_TRUE(RunTool("sox --i -s " + ShellQuote(out), &samples));
    // stoull stops at the newline after the number, so the output needs no trimming.
    EXPECT_EQ(std::stoull(samples), info.Frames());
  }

  // ffprobe agrees on channels and rate.
  std::string probe;
  ASSERT_TRUE(
      RunTool("ffprobe -v error -show_entries stream=channels,sample_rate -of csv=p=0 " + ShellQuote(out), &probe));
  // Only the first output line is compared. ffprobe puts the rate before the channels although the
  // command asks for them the other way round, as in "44100,2".
  EXPECT_EQ(probe.substr(0, probe.find('\n')), std::to_string(f.rate) + "," + std::to_string(f.channels));
}

INSTANTIATE_TEST_SUITE_P(Files, RealFileCase, ::testing::ValuesIn(kFiles),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
