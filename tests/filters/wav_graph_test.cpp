// The four built-in filters in the conversion graph that RenderFile builds: a WAV file copied
// through a pass-through filter comes out with the same samples, as read by ffprobe and sox;
// malformed sources fail the render with their reason; write failures end in EC_ERRORABORT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <filesystem>
#include <vector>

#include "dshow/errors.h"
#include "filter_test_fixture.h"
#include "com/le_bytes.h"
#include "filters/wav_header_writer.h"
#include "filters/wave_header_parser.h"

namespace {

using namespace wavetest;
using filtertest::FiltersTest;

// The fields info and audio hold values only when hr is a success code; hr starts as E_FAIL, so a
// default-made result reads as a failure.
struct Parsed {
  HRESULT hr = E_FAIL;
  WaveStreamInfo info;
  Bytes audio;
};
// Loads the whole file and runs the header parser over it in memory. The audio slice is cut from
// the offset and length that the parser reports, so a pad byte after an odd-length chunk stays out
// of comparisons. Those bounds go straight into iterators and must lie within the file.
Parsed ParseFile(const std::string& path) {
  Parsed p;
  const Bytes bytes = ReadFile(path);
  CMemoryByteSource src(bytes.data(), bytes.size());
  p.hr = ParseWaveHeader(src, &p.info);
  if (SUCCEEDED(p.hr))
    p.audio.assign(bytes.begin() + static_cast<std::ptrdiff_t>(p.info.dataOffset),
                   bytes.begin() + static_cast<std::ptrdiff_t>(p.info.dataOffset + p.info.dataLength));
  return p;
}

// Takes the first line of ffprobe's CSV output. The tool's exit result is not checked here: the
// text is returned as it came, and a probe that failed shows up as a mismatch in the caller.
// Without a newline, find gives npos and substr keeps the whole text.
std::string Probe(const std::string& path) {
  std::string out;
  RunTool("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts -of csv=p=0 " +
              ShellQuote(path),
          &out);
  return out.substr(0, out.find('\n'));
}

// ---- copies through the whole graph

struct CopyCase {
  const char* name;
  const char* command;  // %OUT% is the source path
  GUID passSubtype;     // what the pass-through takes
  const char* probe;    // ffprobe's codec,rate,channels,frames of the output
  bool fact;            // the output has a 'fact' chunk
};

// Found by gtest through argument-dependent lookup, so a failing case is reported by its name and
// not as a dump of the struct's bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// The last probe field is the frame count, which follows from the command: 1.5 s at 44100 Hz is
// 66150 frames, 0.1 s at 192000 Hz is 19200. An empty stream has no duration, hence N/A. In this
// table 'fact' is expected for A-law, float, 24-bit and six-channel output, and not for 8- or
// 16-bit PCM with one or two channels. The 801 bytes of AlawOddLength exercise the pad byte.
const CopyCase kCopies[] = {
    {"Pcm8Mono", "sox -n -r 8000 -b 8 -c 1 %OUT% synth 0.3 sine 440", MEDIASUBTYPE_PCM, "pcm_u8,8000,1,2400", false},
    {"Pcm16Stereo", "sox -n -r 44100 -b 16 -c 2 %OUT% synth 1.5 sine 440", MEDIASUBTYPE_PCM, "pcm_s16le,44100,2,66150",
     false},
    {"Pcm24Mono96k", "sox -n -r 96000 -b 24 -c 1 %OUT% synth 0.2 sine 440", MEDIASUBTYPE_PCM, "pcm_s24le,96000,1,19200",
     true},
    {"Float32Stereo", "sox -n -r 48000 -e floating-point -b 32 -c 2 %OUT% synth 0.2 sine 440", MEDIASUBTYPE_IEEE_FLOAT,
     "pcm_f32le,48000,2,9600", true},
    {"SixChannels192k",
     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=192000:duration=0.1 -ac 6 -c:a pcm_s16le -y %OUT%",
     MEDIASUBTYPE_PCM, "pcm_s16le,192000,6,19200", true},
    {"ListInfo",
     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=22050:duration=0.3 -metadata title=T -c:a pcm_s16le -y %OUT%",
     MEDIASUBTYPE_PCM, "pcm_s16le,22050,1,6615", false},
    {"ZeroFrames", "sox -n -r 8000 -b 16 -c 1 %OUT% trim 0 0", MEDIASUBTYPE_PCM, "pcm_s16le,8000,1,N/A", false},
    {"OneFrame", "ffmpeg -v error -f lavfi -i sine=sample_rate=8000 -af atrim=end_sample=1 -c:a pcm_s16le -y %OUT%",
     MEDIASUBTYPE_PCM, "pcm_s16le,8000,1,1", false},
    {"Rf64Source",
     "ffmpeg -v error -f lavfi -i sine=f=440:sample_rate=44100:duration=0.2 -rf64 always -c:a pcm_s16le -y %OUT%",
     MEDIASUBTYPE_PCM, "pcm_s16le,44100,1,8820", false},
    {"AlawWithFact", "sox -n -r 8000 -e a-law -c 1 %OUT% synth 0.5 sine 440", MediaSubtypeFromTag(WAVE_FORMAT_ALAW),
     "pcm_alaw,8000,1,4000", true},
    {"AlawOddLength", "ffmpeg -v error -f lavfi -i sine=sample_rate=8000 -af atrim=end_sample=801 -c:a pcm_alaw -y %OUT%",
     MediaSubtypeFromTag(WAVE_FORMAT_ALAW), "pcm_alaw,8000,1,801", true},
};

// The fixture already brings gtest's Test base, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class CopyThroughGraph : public FiltersTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyThroughGraph, SamplesArriveExactly) {
  const CopyCase& c = GetParam();
  TempDir dir;
  // The names hold spaces, quotes and bytes that are not valid UTF-8. They must survive the
  // conversion to wide text and back, or the filters would open other paths than the test reads.
  // The space after each hex escape also ends it, as an escape swallows every hex digit that
  // follows.
  const std::string in = dir.File("source \xfe \"file\".wav"), out = dir.File("out\xff name.wav");
  std::string cmd = c.command;
  // The 5 is the length of the placeholder. The path is quoted because the command goes through a
  // shell and the name itself contains quotes.
  cmd.replace(cmd.find("%OUT%"), 5, ShellQuote(in));
  ASSERT_TRUE(RunTool(cmd)) << cmd;
  // In units of 100 ns: the 66150 frames of Pcm16Stereo at 44100 Hz must give 15,000,000. The
  // start value of -1 can't be mistaken for the 0 that the empty stream must announce.
  REFERENCE_TIME segmentStop = -1;
  {
    Graph g;
    ASSERT_EQ(Build(in, out, &g, c.passSubtype), S_OK);
    // The chain shows the connections made by the render, not the order of AddFilter: WavDest was
    // added first, yet it must stand behind the codec.
    EXPECT_EQ(sfx_test::ChainFrom(g.parser.Get()), "Parser -> ACM Codec -> WavDest -> File Writer");
    EXPECT_EQ(RunToEnd(g.graph.Get()), EC_COMPLETE);
    // Read while the graph still holds the filter; the closing brace releases the whole graph
    // before the output is parsed.
    segmentStop = g.pass->SegmentStop();
  }
  const Parsed src = ParseFile(in), dst = ParseFile(out);
  ASSERT_EQ(src.hr, S_OK);
  // The parser announced the stream's length before its samples (every case is 1 byte or more
  // a frame at its rate, so the frames' time is the bytes' time for A-law too).
  EXPECT_EQ(segmentStop, static_cast<REFERENCE_TIME>(src.info.Frames() * 10'000'000ULL / src.info.samplesPerSec));
  ASSERT_EQ(dst.hr, S_OK);
  // The output's container depends on its own length, not on the source's, so the RF64 source also
  // comes out as plain RIFF.
  EXPECT_EQ(dst.info.container, WaveContainer::Riff);
  EXPECT_EQ(dst.info.channels, src.info.channels);
  EXPECT_EQ(dst.info.samplesPerSec, src.info.samplesPerSec);
  EXPECT_EQ(dst.info.sampleTag, src.info.sampleTag);
  EXPECT_TRUE(dst.audio == src.audio) << "the samples differ";
  EXPECT_EQ(Probe(out), c.probe);

  const Bytes bytes = ReadFile(out);
  // The search stops at the start of the audio, so sample bytes that happen to spell the id don't
  // count. The "- 1" leaves out the literal's terminating null, which would otherwise have to
  // match too.
  const bool hasFact =
      std::search(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(dst.info.dataOffset), std::begin("fact"),
                  std::end("fact") - 1) != bytes.begin() + static_cast<std::ptrdiff_t>(dst.info.dataOffset);
  EXPECT_EQ(hasFact, c.fact);
  if (hasFact) {
    // This searches the whole file, but the first match is the one in the header, since hasFact
    // has just proved that one is there.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin("fact"), std::end("fact") - 1) - bytes.begin();
    // Eight bytes on from the id, past the chunk's size field, stands the 32-bit frame count.
    EXPECT_EQ(le::Read32(&bytes[static_cast<std::size_t>(at) + 8]), src.info.Frames());
  }
  EXPECT_EQ(bytes.size() % 2, 0u);  // odd data gets its pad byte

  // sox counts the same frames.
  std::string samples;
  ASSERT_TRUE(RunTool("sox --i -s " + ShellQuote(out), &samples));
  // The count is per channel, so it compares with frames; stoull stops at the newline that ends
  // the tool's output.
  EXPECT_EQ(std::stoull(samples), src.info.Frames());
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, CopyThroughGraph, ::testing::ValuesIn(kCopies),
                         [](const auto& param) { return std::string(param.param.name); });

// Half a second of 16-bit stereo is 22050 frames of 4 bytes, 88200 bytes, well past the limit of
// 10000 set here. The RF64 path is thus covered without writing gigabytes.
TEST_F(FiltersTest, BecomesRf64PastTheInjectedLimit) {
  TempDir dir;
  const std::string in = dir.File("in.wav"), out = dir.File("out.wav");
  ASSERT_TRUE(RunTool("sox -n -r 44100 -b 16 -c 2 " + ShellQuote(in) + " synth 0.5 sine 440"));
  {
    Graph g;
    ASSERT_EQ(Build(in, out, &g, MEDIASUBTYPE_PCM, 10000), S_OK);
    EXPECT_EQ(RunToEnd(g.graph.Get()), EC_COMPLETE);
  }
  const Parsed src = ParseFile(in), dst = ParseFile(out);
  ASSERT_EQ(dst.hr, S_OK);
  EXPECT_EQ(dst.info.container, WaveContainer::Rf64);
  EXPECT_TRUE(dst.audio == src.audio);
  EXPECT_EQ(Probe(out), "pcm_s16le,44100,2,22050");
}

// The header's layout follows the length announced upstream: the classic one ('fmt ' at byte
// 12) when the file cannot come near the limit, the reserved 'ds64' space when it may or when
// the length is unknown. Whatever was chosen, a file past the limit is RF64 with all its audio.
struct LayoutCase {
  const char* name;
  // With nullopt no other stop is set on the pass-through; -1 stands for an unknown length.
  std::optional<REFERENCE_TIME> announce;  // the segment stop the destination sees
  // Build leaves the destination's own limit in place when this is 0.
  std::uint64_t limit;
  const char* magic;
  const char* at12;  // the chunk at byte 12
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// MayReachTheLimit stays RIFF, as 88200 bytes are below 150000, but is close enough for the space
// to be reserved. In ClassicOutgrown the announced 10 ms are 441 frames or 1764 bytes, far below
// 50000, so no space is reserved and the 88200 bytes that arrive force the header to grow
// afterwards.
const LayoutCase kLayouts[] = {
    // 0.5 s of 16-bit stereo at 44.1 kHz: 88200 bytes.
    {"KnownAndSmall", std::nullopt, 0, "RIFF", "fmt "},
    {"UnknownLength", REFERENCE_TIME{-1}, 0, "RIFF", "JUNK"},
    {"MayReachTheLimit", std::nullopt, 150000, "RIFF", "JUNK"},
    {"ReservedAndPastTheLimit", std::nullopt, 50000, "RF64", "ds64"},
    {"UnknownAndPastTheLimit", REFERENCE_TIME{-1}, 50000, "RF64", "ds64"},
    // Announced as 10 ms: a classic header that outgrows the limit, so the audio moves up.
    {"ClassicOutgrown", REFERENCE_TIME{100000}, 50000, "RF64", "ds64"},
    {"ClassicOutgrownOddLength", REFERENCE_TIME{100000}, 50000, "RF64", "ds64"},
};

class HeaderLayout : public FiltersTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(HeaderLayout, FollowsTheAnnouncedLength) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  const std::string in = dir.File("in.wav"), out = dir.File("out.wav");
  // The case's name selects the source, so renaming the odd case would silently turn it into a
  // copy of the one before it.
  const bool odd = std::string(c.name).find("Odd") != std::string::npos;
  // The "s" suffix gives the length in samples: 66151 frames of one byte each, an odd count that
  // is still past the limit of 50000 and needs a pad byte.
  ASSERT_TRUE(RunTool(odd ? "sox -n -r 44100 -b 8 -c 1 " + ShellQuote(in) + " synth 66151s sine 440"
                          : "sox -n -r 44100 -b 16 -c 2 " + ShellQuote(in) + " synth 0.5 sine 440"));
  {
    Graph g;
    ASSERT_EQ(Build(in, out, &g, MEDIASUBTYPE_PCM, c.limit), S_OK);
    // Set between the render and the run, because the stop is announced when streaming starts.
    g.pass->announceStop = c.announce;
    EXPECT_EQ(RunToEnd(g.graph.Get()), EC_COMPLETE);
  }
  const Bytes bytes = ReadFile(out);
  // Guards the fixed offsets below, which would read past the end of a shorter file.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.magic);
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), c.at12);
  EXPECT_EQ(bytes.size() % 2, 0u);
  const Parsed src = ParseFile(in), dst = ParseFile(out);
  ASSERT_EQ(dst.hr, S_OK);
  EXPECT_EQ(dst.info.container, std::string(c.magic) == "RF64" ? WaveContainer::Rf64 : WaveContainer::Riff);
  // The audio and its pad byte must reach exactly to the end of the file. Stale bytes left behind
  // after the audio moved up, or a missing pad, would break this sum.
  EXPECT_EQ(dst.info.dataOffset + dst.info.dataLength + (dst.info.dataLength & 1), bytes.size());
  EXPECT_TRUE(dst.audio == src.audio);
  EXPECT_EQ(Probe(out), Probe(in));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- sources that the render refuses, with their reasons

struct BadSource {
  const char* name;
  // The whole source file, byte for byte.
  Bytes bytes;
  HRESULT expected;
};

void PrintTo(const BadSource& c, std::ostream* os) { *os << c.name; }


// Each entry is meant to reach one particular check, so the order of the parser's checks matters:
// a header with two faults reports whichever is tested first. Fmt takes tag, channels, rate, block
// align and bits. Stride24In32, for example, states 4 bytes a frame where one 24-bit channel takes
// 3, and Float16 pairs the float tag 3 with 16 bits.
const BadSource kBadSources[] = {
    // Not WAV files: the demultiplexer's reasons.
    {"Empty", {}, SFX_E_SOURCE_EMPTY},
    {"Aiff", Riff(Chunk("COMM", Zeros(18)), -1, "FORM", "AIFF"), SFX_E_DEMUX_DAMAGED},
    {"Text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 'x'}, SFX_E_UNKNOWN_FORMAT},
    {"Rifx", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 4, 16)) + Chunk("data", Zeros(8)), -1, "RIFX"), SFX_E_BIG_ENDIAN},
    {"NoFmt", Riff(Chunk("data", Zeros(40))), SFX_E_NO_FMT_CHUNK},
    {"NoData", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 4, 16))), SFX_E_NO_DATA_CHUNK},
    {"FmtTooShort", Riff(Chunk("fmt ", Zeros(12)) + Chunk("data", Zeros(8))), SFX_E_FMT_TOO_SHORT},
    {"UnknownTag", Riff(Chunk("fmt ", Fmt(0x4321, 1, 8000, 1, 8)) + Chunk("data", Zeros(8))), SfxUnsupportedTag(0x4321)},
    {"ZeroChannels", Riff(Chunk("fmt ", Fmt(1, 0, 8000, 1, 8)) + Chunk("data", Zeros(8))), SFX_E_BAD_CHANNELS},
    {"AbsurdRate", Riff(Chunk("fmt ", Fmt(1, 1, 1000000, 1, 8)) + Chunk("data", Zeros(8))), SFX_E_BAD_SAMPLE_RATE},
    {"Float16", Riff(Chunk("fmt ", Fmt(3, 1, 8000, 2, 16)) + Chunk("data", Zeros(8))), SFX_E_BAD_BITS},
    {"Stride24In32", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 4, 24)) + Chunk("data", Zeros(8))), SFX_E_BAD_BLOCK_ALIGN},
    {"Rf64NoDs64", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 4, 16)) + Chunk("data", Zeros(8)), -1, "RF64"), SFX_E_NO_DS64},
    {"ExtensibleUnknown",
     Riff(Chunk("fmt ", Fmt(0xFFFE, 1, 8000, 2, 16, true, ExtensibleExtra(16, 4, 0x1234, Bytes(12, 1)))) +
          Chunk("data", Zeros(8))),
     SFX_E_UNSUPPORTED_SUBFORMAT},
};

// Uses the full conversion graph, so the expected code must come through RenderFile unchanged and
// not be replaced by a general connection error.
class BadSourceThroughRender : public FiltersTest, public ::testing::WithParamInterface<BadSource> {};

TEST_P(BadSourceThroughRender, FailsWithItsReason) {
  const BadSource& c = GetParam();
  TempDir dir;
  const std::string in = dir.File("bad.wav"), out = dir.File("out.wav");
  WriteFile(in, c.bytes);
  Graph g;
  // Nothing is run here: the refusal must come from the render itself.
  const HRESULT hr = Build(in, out, &g);
  EXPECT_EQ(hr, c.expected) << std::hex << static_cast<std::uint32_t>(hr);
  char text[1024];
  // The function returns the number of characters written, so 0 would mean a reason that has no
  // message to show to the user.
  EXPECT_GT(AMGetErrorTextA(hr, text, sizeof text), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSourceThroughRender, ::testing::ValuesIn(kBadSources),
                         [](const auto& param) { return std::string(param.param.name); });

// The header itself is acceptable here, unlike the unknown tag 0x4321 above. The failure comes
// from finding no filter to connect, and the code returned must still carry the tag 0x55.
TEST_F(FiltersTest, CompressedSourceWithoutATakerNamesTheFormat) {
  TempDir dir;
  const std::string in = dir.File("mp3.wav");
  WriteFile(in, Riff(Chunk("fmt ", Fmt(0x55, 1, 22050, 1, 0, true, Zeros(12))) + Chunk("data", Zeros(100))));
  // Only a PCM renderer downstream: nothing takes MP3.
  ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(CLSID_FilterGraph);
  ComPtr<IBaseFilter> parser = Create<IBaseFilter>(CLSID_WAVEParser);
  ComPtr<sfx_test::CTestRenderer> renderer = sfx_test::MakeTestFilter<sfx_test::CTestRenderer>();
  graph->AddFilter(parser.Get(), u"Parser");
  graph->AddFilter(renderer.Get(), u"Renderer");
  EXPECT_EQ(graph->RenderFile(Utf8ToWide(in).c_str(), nullptr), SfxCompressedSource(0x55));
}

// ---- sources that are not regular files

TEST_F(FiltersTest, SourcePathsThatAreNotFiles) {
  TempDir dir;
  const std::string fifo = dir.File("fifo.wav"), dangling = dir.File("dangling.wav"), loop = dir.File("loop.wav");
  // Opening a FIFO for reading blocks until a writer appears, so the source has to recognise it
  // and refuse, or this test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink(dir.File("nothing").c_str(), dangling.c_str()), 0);
  // The link points to itself, so resolving it ends in ELOOP, a different result from the dangling
  // link, whose target is merely absent.
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  struct PathCase {
    std::string path;
    HRESULT expected;
  };
  std::vector<PathCase> cases = {
      {dir.File("missing.wav"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {dir.File("no folder/x.wav"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {dir.path(), SFX_E_SOURCE_IS_DIRECTORY},
      {fifo, SFX_E_SOURCE_NOT_REGULAR},
      {dangling, SFX_E_SOURCE_DANGLING_LINK},
      {loop, HResultFromErrno(ELOOP)},
  };
  const std::string dev = dir.File("zero.wav");
  // Making a device node needs privileges. Without them this case is left out and the others still
  // run.
  if (mknod(dev.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) cases.push_back({dev, SFX_E_SOURCE_NOT_REGULAR});
  for (const auto& c : cases) {
    Graph g;
    EXPECT_EQ(Build(c.path, dir.File("out.wav"), &g), c.expected) << c.path;
  }
}

// ---- the File Writer's failures

TEST_F(FiltersTest, DestinationsThatCannotBeWritten) {
  TempDir dir;
  const std::string in = dir.File("in.wav");
  ASSERT_TRUE(RunTool("sox -n -r 8000 -b 16 -c 1 " + ShellQuote(in) + " synth 0.1 sine 440"));
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct DestCase {
    std::string path;
    HRESULT expected;
  };
  // Build skips SetFileName for the empty path, so that case runs a writer that was given no name
  // at all.
  const DestCase cases[] = {
      {"", SFX_E_NO_FILE_NAME},
      {dir.File("no folder/out.wav"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {dir.path(), HRESULT_FROM_WIN32(ERROR_DIRECTORY)},
      {fifo, SFX_E_DEST_IS_PIPE},  // refused at once, with or without a reader
  };
  for (const auto& c : cases) {
    Graph g;
    // A bad destination does not fail the naming or the render; the error appears when the graph
    // is run.
    ASSERT_EQ(Build(in, c.path, &g), S_OK);
    HRESULT run = S_OK;
    // When Run fails, RunToEnd does not wait for an event, so the code stays 0 and the reason is
    // in the second result.
    EXPECT_EQ(RunToEnd(g.graph.Get(), &run), 0) << c.path;
    EXPECT_EQ(run, c.expected) << c.path;
  }
}

TEST_F(FiltersTest, FullDeviceEndsWithErrorAbort) {
  TempDir dir;
  const std::string in = dir.File("in.wav"), full = dir.File("full");
  // The device can be opened, but each write to it fails for lack of space. Run therefore succeeds
  // and the error arrives later, as an event from the streaming graph.
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "mknod not permitted";
  ASSERT_TRUE(RunTool("sox -n -r 44100 -b 16 -c 2 " + ShellQuote(in) + " synth 1 sine 440"));
  Graph g;
  ASSERT_EQ(Build(in, full, &g), S_OK);
  EXPECT_EQ(RunToEnd(g.graph.Get()), EC_ERRORABORT);
}

// ---- streams cut short

// The files in a folder, by name.
std::vector<std::string> FolderNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  // A directory iterator gives entries in no particular order, so the names are sorted before they
  // are compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// What the File Writer wrote in its last run, wherever that went.
ULONGLONG WrittenBytes(IBaseFilter* writer) {
  // The size must come back with S_OK, so call this only once a run has started: before the first
  // run the writer answers S_FALSE and the check here would fail.
  ComPtr<IFileSinkStatus> status;
  EXPECT_EQ(writer->QueryInterface(IID_PPV_ARGS(status.GetAddressOf())), S_OK);
  ULONGLONG bytes = 0;
  if (status) {
    EXPECT_EQ(status->GetCurFileSize(&bytes), S_OK);
  }
  return bytes;
}

TEST_F(FiltersTest, StopMidStreamLeavesTheDestinationAsItWas) {
  TempDir dir;
  const std::string in = dir.File("in.wav"), out = dir.File("out.wav");
  // 1 GiB of silence, sparse: far more than the stream can carry before the stop.
  constexpr std::uint64_t kData = 1ull << 30;
  // The stated sizes cover audio that the buffer does not hold. The RIFF size is 4 for "WAVE", 24
  // for the 'fmt ' chunk with its header, 8 for the 'data' header, and then the audio.
  const Bytes header = Riff(Chunk("fmt ", Fmt(1, 2, 48000, 4, 16)) + Chunk("data", {}, kData), 4 + 24 + 8 + kData);
  WriteFile(in, header);
  // Growing the file this way leaves a hole that reads as zeros, so the gigabyte takes hardly any
  // disk space or time.
  ASSERT_EQ(truncate(in.c_str(), static_cast<off_t>(header.size() + kData)), 0);
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  WriteFile(out, earlier);
  struct stat before {};
  ASSERT_EQ(stat(out.c_str(), &before), 0);
  {
    Graph g;
    ASSERT_EQ(Build(in, out, &g), S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(g.graph.As(&control), S_OK);
    ComPtr<IFileSinkStatus> status;
    ASSERT_EQ(g.writer.As(&status), S_OK);
    // Starts at 1 so that the 0 expected below shows that the call really wrote the value.
    ULONGLONG bytes = 1;
    EXPECT_EQ(status->GetCurFileSize(&bytes), S_FALSE);  // no run yet
    EXPECT_EQ(bytes, 0u);
    ASSERT_EQ(control->Run(), S_OK);
    // Stopped once the new file has grown, long before the end of the audio.
    for (int i = 0; i < 2000 && WrittenBytes(g.writer.Get()) == 0; ++i) usleep(1000);
    control->Stop();
    // The count must outlast Stop, even though the unfinished file does not.
    EXPECT_GT(WrittenBytes(g.writer.Get()), 0u);
  }
  // The unfinished file is gone, and the earlier one is the same file with the same bytes.
  struct stat after {};
  ASSERT_EQ(stat(out.c_str(), &after), 0);
  // Equal bytes alone would also fit a file that was replaced and restored; the same inode shows
  // that the name still refers to the original file.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(out), earlier);
  // A temporary file left beside the destination would appear as an extra name.
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(FiltersTest, SourceTruncatedAfterRenderAbortsWithAnError) {
  TempDir dir;
  const std::string in = dir.File("in.wav"), out = dir.File("out.wav");
  ASSERT_TRUE(RunTool("sox -n -r 48000 -b 16 -c 2 " + ShellQuote(in) + " synth 2 sine 440"));
  // 44 header bytes, 30001 frames of 4 bytes and one stray byte make 120049, out of 96000 frames
  // in the full file.
  const std::uint64_t cut = 44 + 4 * 30001 + 1;  // mid-frame, past the first samples
  Graph g;
  ASSERT_EQ(Build(in, out, &g), S_OK);
  // The cut comes after the render, when the parser has already taken the full length from the
  // header, so the shortage is met only while streaming.
  ASSERT_EQ(truncate(in.c_str(), static_cast<off_t>(cut)), 0);
  EXPECT_EQ(RunToEnd(g.graph.Get()), EC_ERRORABORT);
  // Every whole frame that was still there reached the File Writer, after the header; the
  // stream did not end, so no file took the destination's name.
  WavHeaderWriter header;
  const Bytes fmt = Fmt(1, 2, 48000, 4, 16);
  ASSERT_EQ(header.Init(fmt.data(), fmt.size()), S_OK);
  header.ReserveDs64(false);  // 2 s of audio: the classic layout
  // The expected size is the header plus 120004 bytes: the stray byte of the broken frame must not
  // be passed on.
  EXPECT_EQ(WrittenBytes(g.writer.Get()), header.Header().size() + 4 * 30001);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"in.wav"}));
}

// ---- the file source on its own

TEST_F(FiltersTest, FileSourceReadsThroughIAsyncReader) {
  TempDir dir;
  const std::string in = dir.File("data.bin");
  Bytes bytes(1000);
  // The values wrap at 256, so data read from a wrong offset nearby would not match.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  WriteFile(in, bytes);
  ComPtr<IBaseFilter> source = Create<IBaseFilter>(CLSID_AsyncReader);
  ComPtr<IFileSourceFilter> file;
  ASSERT_EQ(source.As(&file), S_OK);
  const std::u16string wide = Utf8ToWide(in);
  ASSERT_EQ(file->Load(wide.c_str(), nullptr), S_OK);
  // A source takes one file in its lifetime; a second Load is refused even for the same path.
  EXPECT_EQ(file->Load(wide.c_str(), nullptr), E_UNEXPECTED);

  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(file->GetCurFile(&name, &mt), S_OK);
  EXPECT_EQ(std::u16string(name), wide);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_SfxMediaFile);  // not a WAV file: for the demultiplexer
  // GetCurFile hands both the name and the format block to the caller, who must free them, or the
  // fixture's check for leaked task memory fails.
  CoTaskMemFree(name);
  FreeMediaType(mt);

  ComPtr<IEnumPins> pins;
  ASSERT_EQ(source->EnumPins(pins.GetAddressOf()), S_OK);
  ComPtr<IPin> pin;
  // The count pointer may be null because exactly one pin is asked for.
  ASSERT_EQ(pins->Next(1, pin.GetAddressOf(), nullptr), S_OK);
  ComPtr<IAsyncReader> reader;
  ASSERT_EQ(pin.As(&reader), S_OK);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(reader->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 1000);
  BYTE buf[100];
  EXPECT_EQ(reader->SyncRead(10, 100, buf), S_OK);
  EXPECT_EQ(0, std::memcmp(buf, bytes.data() + 10, 100));
  // Filled with a value other than zero, so that the zeros checked below must have been written by
  // the read.
  std::memset(buf, 0xEE, sizeof buf);
  // Only bytes 950 to 999 exist, so 50 of the 100 are delivered. The short read is reported as
  // S_FALSE, which SUCCEEDED also accepts, and the rest of the buffer is zeroed.
  EXPECT_EQ(reader->SyncRead(950, 100, buf), S_FALSE);
  EXPECT_EQ(0, std::memcmp(buf, bytes.data() + 950, 50));
  EXPECT_EQ(buf[50], 0);
  EXPECT_EQ(buf[99], 0);
  EXPECT_EQ(reader->SyncRead(-1, 10, buf), E_INVALIDARG);
}

TEST_F(FiltersTest, FileSourceNeverConnectsToAPushPin) {
  TempDir dir;
  const std::string in = dir.File("in.wav");
  ASSERT_TRUE(RunTool("sox -n -r 8000 -b 16 -c 1 " + ShellQuote(in) + " synth 0.1 sine 440"));
  ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(CLSID_FilterGraph);
  ComPtr<IBaseFilter> writer = Create<IBaseFilter>(CLSID_FileWriter);
  graph->AddFilter(writer.Get(), u"File Writer");
  // Only the File Writer could take the stream: the render must fail, not copy the file.
  EXPECT_TRUE(FAILED(graph->RenderFile(Utf8ToWide(in).c_str(), nullptr)));

  // The same rule tried directly, pin to pin, to see the exact error that the render above may
  // fold into another one.
  ComPtr<IBaseFilter> source = Create<IBaseFilter>(CLSID_AsyncReader);
  ComPtr<IFileSourceFilter> file;
  ASSERT_EQ(source.As(&file), S_OK);
  ASSERT_EQ(file->Load(Utf8ToWide(in).c_str(), nullptr), S_OK);
  ComPtr<IPin> out, inPin;
  ASSERT_EQ(source->FindPin(u"Output", out.GetAddressOf()), S_OK);
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(writer->EnumPins(pins.GetAddressOf()), S_OK);
  ASSERT_EQ(pins->Next(1, inPin.GetAddressOf(), nullptr), S_OK);
  // The source's pin is read from by its peer, while the writer's pin waits for samples to be
  // pushed to it, so the two share no transport.
  EXPECT_EQ(out->Connect(inPin.Get(), nullptr), VFW_E_NO_TRANSPORT);
}

TEST_F(FiltersTest, FileWriterNamesItsFile) {
  ComPtr<IFileSinkFilter> sink = Create<IFileSinkFilter>(CLSID_FileWriter);
  LPOLESTR name = nullptr;
  EXPECT_EQ(sink->GetCurFile(&name, nullptr), E_FAIL);
  // Naming the file does not open it: the folder need not exist for this to succeed.
  ASSERT_EQ(sink->SetFileName(u"/some/where.mp3", nullptr), S_OK);
  ASSERT_EQ(sink->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"/some/where.mp3");
  CoTaskMemFree(name);
}

// Every built-in class can be made, asked for its interfaces and torn down.
TEST_F(FiltersTest, EveryClassCreatesAndTearsDown) {
  // Here the WAV destination comes from the class table, whereas the graph tests make it with new,
  // so this also checks its registration.
  for (const CLSID& clsid : {CLSID_AsyncReader, CLSID_WAVEParser, CLSID_WavDest, CLSID_FileWriter}) {
    ComPtr<IBaseFilter> f = Create<IBaseFilter>(clsid);
    ASSERT_TRUE(f);
    CLSID got{};
    EXPECT_EQ(f->GetClassID(&got), S_OK);
    EXPECT_EQ(got, clsid);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(f->EnumPins(pins.GetAddressOf()), S_OK);
    ComPtr<IPin> pin;
    // The previous pin must be released before the pointer is overwritten, or its reference would
    // leak and the fixture's final check would fail.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
      ComPtr<IEnumMediaTypes> types;
      EXPECT_EQ(pin->EnumMediaTypes(types.GetAddressOf()), S_OK);
    }
    // Unconnected filters can still run; the writer alone needs something set beforehand, its file
    // name. Stop must succeed for it too, although its Run failed.
    EXPECT_EQ(f->Run(0), clsid == CLSID_FileWriter ? SFX_E_NO_FILE_NAME : S_OK);
    EXPECT_EQ(f->Stop(), S_OK);
  }
}

}  // namespace
