// Bounded work and honest reports for decoded sources, whatever their headers or time stamps
// say: each job runs as a child under an address-space limit and a time limit.
// - Packet times collapsed to a thousandth: the whole audio comes out, nothing held as padding.
// - A rate of 1 Hz in AIFF, AU, CAF, FLAC and W64: refused by its rate before anything is
//   written (the floor that the WAVE parser applies holds for every source).
// - Large rate ratios both ways (1 kHz to 48 kHz, 768 kHz to 8 kHz): the right length, no more.
// - A FLAC file whose frames are all damaged, or whose header is followed by random bytes:
//   a failure that says no audio was decoded; one cut in half: converted, with the warning
//   that names both lengths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "riff_chunks.h"
#include "cli_run.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

// Far above what a job needs (about 40 MiB resident, 200 MiB of address space with every
// encoder thread), far below what an unbounded hold or resampler would take.
constexpr long kAddressSpaceKiB = 600 * 1024;
constexpr int kSeconds = 60;
constexpr char kNoAudio[] = "The source declares a length of audio, but none of it could be decoded.";

using Bytes = std::vector<std::uint8_t>;

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
std::size_t Find(const Bytes& b, const std::string& what, std::size_t from = 0) {
  for (std::size_t i = from; i + what.size() <= b.size(); ++i)
    if (std::equal(what.begin(), what.end(), b.begin() + static_cast<long>(i))) return i;
  return std::string::npos;
}
long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The CLI under the limits; the destination is PCM of the format's index.
ProcessResult RunLimited(const std::string& source, const std::string& dest, int pcmFormat) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers reserve terabytes of address space for their shadow: the time limit only.
  const std::string limit;
#else
  const std::string limit = "ulimit -v " + std::to_string(kAddressSpaceKiB) + "; ";
#endif
  return RunShell(limit + "exec " + ShellQuote(SONAFEX_CLI) + " " + ShellQuote(source) + " " + ShellQuote(dest) +
                      " --codec PCM --format " + std::to_string(pcmFormat),
                  {.seconds = kSeconds});
}

// The frames of a 16-bit PCM WAV file, by ffprobe.
long long Frames(const std::string& path) {
  std::string out;
  if (!RunTool("ffprobe -v error -select_streams a:0 -count_packets -show_entries stream=duration_ts -of csv=p=0 " +
                   ShellQuote(path),
               &out))
    return -1;
  return std::atoll(out.c_str());
}

// PCM formats of the catalogue: 16-bit mono 8 kHz, mono 48 kHz.
constexpr int kPcmMono8 = 2;
constexpr int kPcmMono48 = 18;

TEST(DecodeBounds, CollapsedPacketTimesGiveTheWholeAudio) {
  TempDir dir;
  const std::string source = dir.File("collapsed.mkv"), dest = dir.File("out.wav");
  // Two minutes of Opus whose packet times were divided by 1000.
  ASSERT_TRUE(
      RunTool("ffmpeg -v error -f lavfi -i sine=f=440:d=120:r=48000 -c:a libopus -b:a 24k "
              "-bsf:a setts=ts=TS/1000 -f matroska " +
              ShellQuote(source)));
  const ProcessResult r = RunLimited(source, dest, kPcmMono48);
  ExpectCompleted(r);
  const long long frames = Frames(dest);
  EXPECT_GE(frames, 120LL * 48000) << "audio held back as padding and dropped";
  EXPECT_LE(frames, 120LL * 48000 + 2 * 960);
}

// A source of 8 kHz mono made by ffmpeg in a container, with its header's rate set to 1 Hz.
struct LowRateRow {
  const char* name;
  const char* muxer;
  const char* codec;
  std::function<void(Bytes&)> patch;  // null: made again at 1 Hz from its own samples
};

const LowRateRow kLowRates[] = {
    {"Aiff", "aiff", "pcm_s16be",
     [](Bytes& b) {
       // COMM: channels (2), frames (4), bits (2), then the rate as an 80-bit extended float.
       const std::size_t at = Find(b, "COMM") + 8 + 8;
       const std::uint8_t one[10] = {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
       std::copy(one, one + 10, b.begin() + static_cast<long>(at));
     }},
    {"Au", "au", "pcm_s16be", [](Bytes& b) { b[16] = b[17] = b[18] = 0, b[19] = 1; }},
    {"Caf", "caf", "pcm_s16le",
     [](Bytes& b) {
       // 'desc': its 8-byte size, then the rate as a big-endian double.
       const std::size_t at = Find(b, "desc") + 4 + 8;
       const std::uint8_t one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
       std::copy(one, one + 8, b.begin() + static_cast<long>(at));
     }},
    // A FLAC stream of 1 Hz throughout (STREAMINFO and every frame header): the same samples
    // read as 1 Hz.
    {"Flac", "flac", "flac", nullptr},
    {"W64", "w64", "pcm_s16le",
     [](Bytes& b) {
       // The 'fmt ' chunk: a 16-byte GUID and an 8-byte size, then the WAVEFORMATEX.
       const std::size_t at = Find(b, "fmt ") + 24 + 4;
       b[at] = 1;
       b[at + 1] = b[at + 2] = b[at + 3] = 0;
     }},
};

class LowRate : public ::testing::TestWithParam<LowRateRow> {};

TEST_P(LowRate, IsRefusedByItsRateBeforeAnythingIsWritten) {
  TempDir dir;
  const LowRateRow& row = GetParam();
  const std::string source = dir.File(std::string("low.") + row.muxer), dest = dir.File("out.wav");
  ASSERT_TRUE(RunTool("ffmpeg -v error -f lavfi -i sine=f=440:d=1:r=8000 -c:a " + std::string(row.codec) + " -f " +
                      row.muxer + " " + ShellQuote(source)));
  if (row.patch) {
    Bytes b = ReadFileBytes(source);
    row.patch(b);
    WriteFile(source, b);
  } else {
    const std::string at1 = source + ".1hz";
    ASSERT_TRUE(RunTool("ffmpeg -v error -y -i " + ShellQuote(source) + " -f s16le - | ffmpeg -v error -y -f s16le " +
                        "-ar 1 -ac 1 -i - -c:a " + row.codec + " -f " + row.muxer + " " + ShellQuote(at1) + " && mv " +
                        ShellQuote(at1) + " " + ShellQuote(source)));
  }
  const ProcessResult r = RunLimited(source, dest, kPcmMono48);
  EXPECT_NE(ExpectOneFailure(r).find("sample rate of 1 Hz"), std::string::npos) << r.err;
  EXPECT_EQ(FileSize(dest), -1) << "a destination was written";
}

void PrintTo(const LowRateRow& row, std::ostream* os) { *os << row.name; }
INSTANTIATE_TEST_SUITE_P(Containers, LowRate, ::testing::ValuesIn(kLowRates),
                         [](const ::testing::TestParamInfo<LowRateRow>& info) { return info.param.name; });

// Up by 48 from the lowest rate converted, down by 96 from the highest.
TEST(DecodeBounds, LargeRateRatiosBothWaysGiveTheRightLength) {
  TempDir dir;
  struct Case {
    const char* make;
    int pcmFormat;
    long long frames;  // at the output's rate, 3 s
  };
  const Case cases[] = {
      {"-f lavfi -i sine=f=100:d=3:r=1000 -c:a flac -f flac", kPcmMono48, 3 * 48000},
      {"-f lavfi -i sine=f=440:d=3:r=768000 -c:a pcm_s16le -f w64", kPcmMono8, 3 * 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    const std::string source = dir.File("ratio.src"), dest = dir.File("ratio.wav");
    ASSERT_TRUE(RunTool("ffmpeg -v error -y " + std::string(c.make) + " " + ShellQuote(source)));
    const ProcessResult r = RunLimited(source, dest, c.pcmFormat);
    ExpectCompleted(r);
    const long long frames = Frames(dest);
    EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(c.frames), 0.002 * static_cast<double>(c.frames));
    EXPECT_LE(FileSize(dest), 2 * c.frames + 4096) << "more output than the source holds";
  }
}

// A 2 s FLAC file of 8 kHz mono; its STREAMINFO declares the length.
std::string MakeFlac(const TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  EXPECT_TRUE(RunTool("ffmpeg -v error -f lavfi -i sine=f=440:d=2:r=8000 -c:a flac -f flac " + ShellQuote(path)));
  return path;
}
// Where the first frame begins: the first FLAC frame sync code (0xFFF8) after the metadata.
std::size_t FirstFrame(const Bytes& b) {
  for (std::size_t i = 42; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xF8) return i;
  return b.size();
}

// A FLAC whose header stands and whose frames do not: nothing decodes, and the job says so.
struct DamagedFlac {
  const char* name;
  std::function<void(Bytes&)> damage;  // the file's bytes after its metadata, changed
};
const DamagedFlac kDamagedFlacs[] = {
    {"FramesZeroed", [](Bytes& b) { std::fill(b.begin() + static_cast<long>(FirstFrame(b)), b.end(), 0); }},
    {"HeaderBeforeRandomBytes",
     [](Bytes& b) {
       b.resize(FirstFrame(b));
       std::mt19937 random(7);
       for (int i = 0; i < (4 << 20); ++i) b.push_back(static_cast<std::uint8_t>(random()));
     }},
};

class DecodeReports : public ::testing::TestWithParam<DamagedFlac> {};

TEST_P(DecodeReports, FailsSayingNoAudioWasDecoded) {
  TempDir dir;
  const std::string source = MakeFlac(dir, "damaged.flac"), dest = dir.File("out.wav");
  Bytes b = ReadFileBytes(source);
  GetParam().damage(b);
  WriteFile(source, b);
  const ProcessResult r = RunLimited(source, dest, kPcmMono8);
  EXPECT_EQ(ExpectOneFailure(r), kNoAudio);
  EXPECT_EQ(FileSize(dest), -1);
}

INSTANTIATE_TEST_SUITE_P(Flac, DecodeReports, ::testing::ValuesIn(kDamagedFlacs),
                         [](const ::testing::TestParamInfo<DamagedFlac>& p) { return std::string(p.param.name); });

TEST(DecodeReport, AFlacCutInHalfConvertsWithTheShortSourceWarning) {
  TempDir dir;
  const std::string source = MakeFlac(dir, "half.flac"), dest = dir.File("out.wav");
  Bytes b = ReadFileBytes(source);
  b.resize(FirstFrame(b) + (b.size() - FirstFrame(b)) / 2);
  WriteFile(source, b);
  const ProcessResult r = RunLimited(source, dest, kPcmMono8);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("its header declares"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("of the 2.0 s"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Complete"), std::string::npos) << r.err;
}

}  // namespace
