// Every source decoded whole and in place: sources made by ffmpeg, lame and sox, and one
// output of every catalogue codec, converted to 16-bit PCM at their own rate by sonafex-cli.
// A known signal (band-limited noise) is found in the result by cross-correlation near both of
// its ends: "exact" rows (the source says how long it is and where its audio starts) must hold
// it at offset 0 with its length; "whole" rows (no such statement) must lose nothing at either
// end and add at most one codec frame. Lossless sources match ffmpeg's decode bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audio_placement.h"
#include "cli_catalog.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

constexpr long kMasterFrames44 = 88200;  // 2 s
constexpr long kMaxLag = 4000;
// Below this the correlation found noise, not the signal.
constexpr double kMinScore = 0.5;

enum class Expect { Exact, Whole };

// The shared masters, made once per test binary.
class Masters {
 public:
  static Masters& Get() {
    static Masters m;
    return m;
  }
  // The master's file for a rate and channel count; the frames it holds follow from the rate.
  const std::string& File(int rate, int channels) {
    const std::string key = std::to_string(rate) + "-" + std::to_string(channels);
    for (const auto& [k, path] : files_)
      if (k == key) return path;
    Wav16 wav{channels, rate, PlacementMaster(rate, channels, Frames(rate))};
    const std::string path = dir_.File("master-" + key + ".wav");
    EXPECT_TRUE(WriteWav16(path, wav));
    files_.emplace_back(key, path);
    return files_.back().second;
  }
  // 2 s, and at least what the placement's windows need at a low rate.
  static long Frames(int rate) { return std::max<long>(kMasterFrames44 * rate / 44100, 24000); }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::string>> files_;
};

std::string Replace(std::string s, const std::string& key, const std::string& value) {
  for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
    s.replace(at, key.size(), value);
  return s;
}

// The PCM catalogue format of 16-bit samples at a rate and channel count.
int PcmFormat(int rate, int channels) {
  for (const CliCodec& c : InstalledCatalog()) {
    if (c.name != "PCM") continue;
    for (const CliFormat& f : c.formats)
      if (static_cast<int>(f.samplesPerSec) == rate && static_cast<int>(f.channels) == channels && f.bitsPerSample == 16)
        return f.index;
  }
  return -1;
}

struct Outcome {
  Placement place;
  long frames = 0;
  std::string err;
};

// source -> 16-bit PCM at rate: where the master (copies of it, one after another) lies.
void ConvertAndLocate(const std::string& source, int rate, int channels, int copies, Outcome* out, Wav16* result) {
  const int pcm = PcmFormat(rate, channels);
  ASSERT_GE(pcm, 0) << "no PCM format at " << rate << " Hz";
  const std::string dest = source + ".pcm.wav";
  const ProcessResult run =
      RunProcess({CliPath(), source, dest, "--codec", "PCM", "--format", std::to_string(pcm)}, {.seconds = 120});
  ASSERT_EQ(run.status, 0) << run.err;
  out->err = run.err;
  ASSERT_TRUE(ReadWav16(dest, result));
  ASSERT_EQ(result->rate, rate);
  ASSERT_EQ(result->channels, channels);
  std::vector<std::int16_t> ref;
  const std::vector<std::int16_t> master = PlacementMaster(rate, channels, Masters::Frames(rate));
  for (int i = 0; i < copies; ++i) ref.insert(ref.end(), master.begin(), master.end());
  out->place = Locate(ref, result->samples, channels, kMaxLag);
  out->frames = result->Frames();
}

void CheckPlacement(const std::string& name, const Outcome& o, long expectedFrames, Expect expect, long frame) {
  std::printf("%-22s start %+6ld end %+6ld frames %7ld of %7ld score %.2f\n", name.c_str(), o.place.start, o.place.end,
              o.frames, expectedFrames, o.place.score);
  ASSERT_GE(o.place.score, kMinScore) << "the master was not found in the result";
  if (expect == Expect::Exact) {
    EXPECT_EQ(o.place.start, 0) << "where the source's first frame lies in the result";
    EXPECT_EQ(o.place.end, 0) << "where the source's last frames lie in the result";
    EXPECT_EQ(o.frames, expectedFrames) << "the result's length";
    return;
  }
  // Nothing lost at either end; at most one codec frame added.
  EXPECT_GE(o.place.start, 0) << "the source's first frames are lost";
  EXPECT_GE(o.place.end, o.place.start) << "audio lost between the ends";
  EXPECT_LE(o.place.end, frame) << "more than a frame added";
  EXPECT_GE(o.frames - o.place.end, expectedFrames) << "the source's last frames are lost";
  EXPECT_LE(o.frames, expectedFrames + frame) << "more than a frame added";
}

// ---- sources made by other programs

struct SourceRow {
  const char* name;
  int rate;
  int channels;
  // A shell command: {m} is the master's path, {s} the source to make.
  const char* make;
  Expect expect;
  long frame;     // the codec's frame, for "whole" rows
  bool lossless;  // must match ffmpeg's decode bit for bit
  int copies;     // the master this many times over (files joined with cat)
};

const SourceRow kSources[] = {
    {"OggOpus", 48000, 2, "ffmpeg -v error -i {m} -c:a libopus -b:a 160k {s}.opus && mv {s}.opus {s}", Expect::Exact, 960,
     false, 1},
    {"OggVorbis", 44100, 2, "ffmpeg -v error -i {m} -c:a libvorbis -q:a 6 {s}.ogg && mv {s}.ogg {s}", Expect::Exact, 2048,
     false, 1},
    {"Mp3ByLame", 44100, 2, "lame --quiet -b 192 {m} {s}", Expect::Exact, 1152, false, 1},
    {"Mp3ByFfmpeg", 44100, 2, "ffmpeg -v error -i {m} -c:a libmp3lame -b:a 192k -f mp3 {s}", Expect::Exact, 1152, false,
     1},
    {"AacInM4a", 44100, 2, "ffmpeg -v error -i {m} -c:a aac -b:a 192k -f mp4 {s}", Expect::Exact, 1024, false, 1},
    {"AlacInM4a", 44100, 2, "ffmpeg -v error -i {m} -c:a alac -f mp4 {s}", Expect::Exact, 4096, true, 1},
    {"Flac", 44100, 2, "sox {m} -t flac {s}", Expect::Exact, 4096, true, 1},
    {"FlacInWav", 44100, 2, "ffmpeg -v error -i {m} -c:a flac -f wav {s}", Expect::Exact, 4608, true, 1},
    {"FlacInMatroska", 44100, 2, "ffmpeg -v error -i {m} -c:a flac -f matroska {s}", Expect::Exact, 4608, true, 1},
    {"VorbisInMatroska", 44100, 2, "ffmpeg -v error -i {m} -c:a libvorbis -q:a 6 -f matroska {s}", Expect::Whole, 2048,
     false, 1},
    {"Mp3InWavByFfmpeg", 44100, 2, "ffmpeg -v error -i {m} -c:a libmp3lame -b:a 192k -f wav {s}", Expect::Whole, 1152,
     false, 1},
    // IMA ADPCM with its 'fact' count set to 0, as writers do that never fill it in.
    {"AdpcmWavFactZero", 44100, 2,
     "ffmpeg -v error -i {m} -c:a adpcm_ima_wav -f wav {s} && "
     "off=$(grep -obUaP 'fact' {s} | head -1 | cut -d: -f1) && "
     "printf '\\000\\000\\000\\000' | dd of={s} bs=1 seek=$((off + 8)) conv=notrunc status=none",
     Expect::Whole, 2041, false, 1},
    {"TwoOggOpusJoined", 48000, 2,
     "ffmpeg -v error -i {m} -c:a libopus -b:a 160k {s}.opus && cat {s}.opus {s}.opus > {s}", Expect::Whole, 960, false,
     2},
    {"TwoMpegTsJoined", 44100, 2, "ffmpeg -v error -i {m} -c:a mp2 -b:a 192k -f mpegts {s}.ts && cat {s}.ts {s}.ts > {s}",
     Expect::Whole, 1152, false, 2},
};

class ExactSourceDecode : public ::testing::TestWithParam<SourceRow> {};

TEST_P(ExactSourceDecode, HoldsTheSourceInPlace) {
  const SourceRow& row = GetParam();
  Masters& masters = Masters::Get();
  const std::string master = masters.File(row.rate, row.channels);
  const std::string source = masters.Dir().File(std::string(row.name) + ".src");
  ASSERT_TRUE(RunTool(Replace(Replace(row.make, "{m}", master), "{s}", source))) << row.make;
  Outcome o;
  Wav16 result;
  ConvertAndLocate(source, row.rate, row.channels, row.copies, &o, &result);
  if (HasFatalFailure()) return;
  CheckPlacement(row.name, o, Masters::Frames(row.rate) * row.copies, row.expect, row.frame);
  if (!row.lossless) return;
  const std::string raw = source + ".ffmpeg.raw";
  ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + ShellQuote(source) + " -f s16le -c:a pcm_s16le " + ShellQuote(raw)));
  std::ifstream f(raw, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  std::vector<std::int16_t> ref(bytes.size() / 2);
  for (std::size_t i = 0; i < ref.size(); ++i)
    ref[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) | (bytes[2 * i + 1] << 8));
  EXPECT_TRUE(ref == result.samples) << "not ffmpeg's decode: " << result.samples.size() << " samples for " << ref.size();
}

void PrintTo(const SourceRow& row, std::ostream* os) { *os << row.name; }

INSTANTIATE_TEST_SUITE_P(Sources, ExactSourceDecode, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceRow>& info) { return info.param.name; });

// ---- our own outputs converted back

// The codec's format at 44.1 kHz stereo when it has one, else its first.
const CliFormat* PickFormat(const CliCodec& codec) {
  for (const CliFormat& f : codec.formats)
    if (f.samplesPerSec == 44100 && f.channels == 2 && (f.formatTag != 1 || f.bitsPerSample == 16)) return &f;
  return codec.formats.empty() ? nullptr : &codec.formats.front();
}

class ExactRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(ExactRoundTrip, GivesBackTheSourceInPlace) {
  const std::vector<CliCodec>& catalog = InstalledCatalog();
  if (static_cast<std::size_t>(GetParam()) >= catalog.size()) GTEST_SKIP() << "not installed";
  const CliCodec& codec = catalog[static_cast<std::size_t>(GetParam())];
  const CliFormat* format = PickFormat(codec);
  ASSERT_NE(format, nullptr);
  const int rate = static_cast<int>(format->samplesPerSec), channels = static_cast<int>(format->channels);
  SCOPED_TRACE(codec.name + ": " + format->label);
  Masters& masters = Masters::Get();
  const std::string master = masters.File(rate, channels);
  const std::string own = masters.Dir().File("own-" + std::to_string(GetParam()) + ".wav");
  const ProcessResult run = RunProcess(
      {CliPath(), master, own, "--codec", std::to_string(codec.index), "--format", std::to_string(format->index)},
      {.seconds = 120});
  ASSERT_EQ(run.status, 0) << run.err;
  Outcome o;
  Wav16 result;
  ConvertAndLocate(own, rate, channels, 1, &o, &result);
  if (HasFatalFailure()) return;
  CheckPlacement(codec.name, o, Masters::Frames(rate), Expect::Exact, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, ExactRoundTrip, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int>& info) { return "Codec" + std::to_string(info.param); });

}  // namespace
