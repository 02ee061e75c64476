// The demultiplexer: sources that are not WAV files, made here by ffmpeg and sox, rendered from
// the file source through the demultiplexer into a sink that records every packet. The packets
// must be the ones ffprobe lists for the file's first audio stream, with their times, after a
// NewSegment with the stream's length; files it cannot read fail the render with one reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "riff_chunks.h"
#include "dshow/av_stream_format.h"
#include "demux/av_demuxer.h"
#include "demux/demux_filter.h"
#include "dshow/pin_util.h"
#include "filter_test_fixture.h"
#include "memory_reader.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

using filtertest::FiltersTest;

// ---- a renderer that keeps what arrives: packet sizes and times, the segment, the end

class CPacketSink final : public CBaseFilter {
 public:
  CPacketSink() : CBaseFilter(GuidFromText("7e570010-0000-4000-8000-00000000a010")), pin_(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

  // Sizes are in bytes and times in units of 100 ns. A time of -1 means that the sample's GetTime
  // left it unset.
  struct Packet {
    LONG size;
    REFERENCE_TIME start, stop;
  };
  // Hands out a copy made under the lock, so a test may read while the streaming thread still
  // appends. The list is never cleared: packets of a later run follow those of the earlier ones.
  std::vector<Packet> Packets() const {
    std::lock_guard lock(lock_);
    return packets_;
  }
  // Stays -1 until a NewSegment arrives, and then holds the stop time of the latest one.
  REFERENCE_TIME SegmentStop() const { return segmentStop_.load(); }
  // Once set, this stays true through later runs, so it only tells something about the first run
  // that reaches its end.
  bool GotEndOfStream() const { return eos_.load(); }
  CMediaType Type() const { return pin_.CurrentMediaType(); }
  // From this packet on, Receive waits until the pin is stopped (-1: never).
  std::atomic<int> holdFrom{-1};

 private:
  // Its Receive, NewSegment and EndOfStream write into the owning sink, and the test's thread
  // reads the results there. Hence the lock around the list and the atomics for the rest.
  class Pin final : public CBaseInputPin {
   public:
    explicit Pin(CPacketSink* owner) : CBaseInputPin(owner, u"In"), owner_(owner) {}
    // Only audio carrying an AV_STREAM_FORMAT block connects. The tests rely on this when they
    // cast the connected type's pbFormat without looking at formattype again.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
      return pmt->majortype == MEDIATYPE_Audio && pmt->formattype == FORMAT_AvStream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Records the packet first and only then decides whether to wait, so a held packet is already
    // counted. With holdFrom at 3 the first three calls return at once and the fourth stays here,
    // with four packets in the list.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
      const HRESULT hr = CheckStreaming();
      if (FAILED(hr)) return hr;
      REFERENCE_TIME start = -1, stop = -1;
      sample->GetTime(&start, &stop);
      {
        // The lock's scope ends before the wait below. Held any longer, it would block Packets(),
        // and a test polling for the held packet would never see it.
        std::lock_guard lock(owner_->lock_);
        owner_->packets_.push_back({sample->GetActualDataLength(), start, stop});
        if (owner_->holdFrom.load() < 0 || static_cast<int>(owner_->packets_.size()) <= owner_->holdFrom.load())
          return S_OK;
      }
      while (CheckStreaming() == S_OK) std::this_thread::yield();
      // The wait ends when streaming does, and the state that ended it goes back to the caller, so
      // the upstream filter learns of the stop instead of taking the delivery for a success.
      return CheckStreaming();
    }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME tStop, double) override {
      owner_->segmentStop_.store(tStop);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
      const HRESULT hr = CheckStreaming();
      if (FAILED(hr)) return hr;
      // Set before the event is sent: a test woken by EC_COMPLETE must already find the end of
      // stream recorded.
      owner_->eos_.store(true);
      return owner_->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }

   private:
    // A plain pointer is enough, because the pin is a member of the sink and dies with it. A
    // counted reference would keep the sink alive for good.
    CPacketSink* owner_;
  };

  Pin pin_;
  mutable std::mutex lock_;
  std::vector<Packet> packets_;
  std::atomic<REFERENCE_TIME> segmentStop_{-1};
  std::atomic<bool> eos_{false};
};

bool Shell(const std::string& command) { return RunProcess({"sh", "-c", command}).status == 0; }

// The exit status is dropped, so a tool that failed shows up only as missing or short output,
// which callers have to check for.
std::string Output(const std::vector<std::string>& argv) { return RunProcess(argv).out; }

// ffprobe's view of the first audio stream: its packet sizes, and "codec,channels,rate".
std::vector<LONG> ProbePacketSizes(const std::string& path) {
  std::istringstream in(Output(
      {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=size", "-of", "csv=p=0", path}));
  std::vector<LONG> sizes;
  // Reads one packet per line. std::stol stops at the first character that is not part of the
  // number, so a trailing separator does no harm.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) sizes.push_back(std::stol(line));
  return sizes;
}

std::string ProbeStream(const std::string& path) {
  return Output({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                 "stream=codec_name,channels,sample_rate", "-of", "csv=p=0", path});
}

// In seconds. No output gives -1, and text that is no number gives 0 from atof, so a caller's test
// for a length above zero catches both.
double ProbeDuration(const std::string& path) {
  const std::string s = Output({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
  return s.empty() ? -1 : std::atof(s.c_str());
}

// The sink's type as ffprobe would print it.
std::string Describe(const CMediaType& mt, const std::string& codecName) {
  // Only the rate and the channel count come from the sink's type; the codec name is the caller's
  // expectation. The order is codec, rate, channels with a newline, as in "flac,44100,2", because
  // the result is compared with ffprobe's whole output.
  const auto* f = reinterpret_cast<const AV_STREAM_FORMAT*>(mt.pbFormat);
  return codecName + "," + std::to_string(f->wfx.nSamplesPerSec) + "," + std::to_string(f->wfx.nChannels) + "\n";
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// file is complete when the next tool or the render opens it.
void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DemuxTest : public FiltersTest {
 protected:
  // Renders the file into a new sink, with a WAVE parser in the graph as the job has; the
  // render's result.
  HRESULT Render(const std::string& path, ComPtr<IGraphBuilder>* graph, ComPtr<CPacketSink>* sink) {
    *graph = Create<IGraphBuilder>(CLSID_FilterGraph);
    *sink = ComPtr<CPacketSink>::Adopt(new CPacketSink());
    ComPtr<IBaseFilter> parser = Create<IBaseFilter>(CLSID_WAVEParser);
    (*graph)->AddFilter(sink->Get(), u"Sink");
    (*graph)->AddFilter(parser.Get(), u"Parser");
    // The result is returned unchecked, since the tests of refused files expect a particular
    // failure here.
    return (*graph)->RenderFile(Utf8ToWide(path).c_str(), nullptr);
  }
};

// ---- sources of every kind convert packet for packet

struct SourceCase {
  // Becomes part of the test's name in gtest, so it may hold only letters and digits and must be
  // unique in the table.
  const char* name;
  const char* file;     // the name it is made under (its extension tells ffmpeg and sox what to write)
  const char* command;  // %s is the path
  const char* codec;    // ffprobe's codec name, for the type check
};

// gtest finds this by argument-dependent lookup and prints the case's name in its messages instead
// of the bytes of the struct.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

// Each command takes exactly one %s. The test puts the path in already quoted for the shell, so
// the commands carry no quotes of their own around it.
const SourceCase kSources[] = {
    {"Flac16Stereo44k", "a.flac", "ffmpeg -v error -f lavfi -i sine=f=440:d=1.5:r=44100 -ac 2 -sample_fmt s16 %s",
     "flac"},
    {"Flac24Mono96k", "a.flac", "sox -n -r 96000 -b 24 -c 1 %s synth 1 sine 440", "flac"},
    {"Mp3Cbr", "a.mp3", "ffmpeg -v error -f lavfi -i sine=d=1.5 -ac 2 -c:a libmp3lame -b:a 128k %s", "mp3"},
    {"Mp3Vbr22k", "a.mp3", "ffmpeg -v error -f lavfi -i sine=d=1.5:r=22050 -c:a libmp3lame -q:a 4 %s", "mp3"},
    {"OggVorbis", "a.ogg", "ffmpeg -v error -f lavfi -i sine=d=1.5 -ac 2 -c:a libvorbis %s", "vorbis"},
    {"Opus", "a.opus", "ffmpeg -v error -f lavfi -i sine=d=1.5:r=48000 -c:a libopus %s", "opus"},
    {"Aiff", "a.aiff", "sox -n -r 22050 -b 16 -c 2 %s synth 1 sine 440", "pcm_s16be"},
    {"Aifc", "a.aifc", "sox -n -r 11025 -b 16 -c 1 -e signed-integer %s synth 1 sine 440", "pcm_s16be"},
    {"CafAlac", "a.caf", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a alac %s", "alac"},
    {"W64", "a.w64", "sox -n -r 48000 -b 24 -c 2 %s synth 1 sine 440", "pcm_s24le"},
    {"AuMuLaw8k", "a.au", "sox -n -r 8000 -e mu-law -c 1 %s synth 1 sine 440", "pcm_mulaw"},
    {"M4aAac51", "a.m4a", "ffmpeg -v error -f lavfi -i sine=d=1 -af aformat=channel_layouts=5.1 -c:a aac -b:a 192k %s",
     "aac"},
    {"WavPack", "a.wv", "ffmpeg -v error -f lavfi -i sine=d=1 -ac 2 -c:a wavpack %s", "wavpack"},
    // A video stream and cover art are passed over: only the audio gets a pin.
    {"MkvWithVideo", "a.mkv",
     "ffmpeg -v error -f lavfi -i testsrc=d=1:s=32x32:r=5 -f lavfi -i sine=d=1 -c:v mpeg4 -c:a flac %s", "flac"},
    {"Mp3WithCoverArt", "a.mp3",
     "ffmpeg -v error -f lavfi -i sine=d=1 -f lavfi -i color=red:s=16x16:d=1 -frames:v 1 -map 0 -map 1 "
     "-c:a libmp3lame -c:v png -disposition:v attached_pic %s",
     "mp3"},
};

class DemuxSource : public DemuxTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(DemuxSource, DeliversFfprobesPacketsWithTheirTimesAndTheLength) {
  const SourceCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File(c.file);
  char command[512];
  // The single quotes make the path one word for sh.
  std::snprintf(command, sizeof command, c.command, ("'" + path + "'").c_str());
  ASSERT_TRUE(Shell(command)) << command;
  const std::vector<LONG> expected = ProbePacketSizes(path);
  // Without this, a probe that failed would give an empty list, and a render that delivered
  // nothing would match it.
  ASSERT_FALSE(expected.empty());

  ComPtr<IGraphBuilder> graph;
  ComPtr<CPacketSink> sink;
  ASSERT_EQ(Render(path, &graph, &sink), S_OK);
  EXPECT_EQ(Describe(sink->Type(), c.codec), ProbeStream(path));
  EXPECT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
  EXPECT_TRUE(sink->GotEndOfStream());

  const auto packets = sink->Packets();
  std::vector<LONG> sizes;
  for (const auto& p : packets) sizes.push_back(p.size);
  EXPECT_EQ(sizes, expected);
  // Times rise from the start, and the last packet ends at the announced length.
  const double length = ProbeDuration(path);
  ASSERT_GT(length, 0);
  // Reference times count 100 ns units, so dividing by 1e7 gives seconds: a stream of 1.5 s
  // announces 15,000,000.
  EXPECT_NEAR(static_cast<double>(sink->SegmentStop()) / 1e7, length, 0.05);
  ASSERT_FALSE(packets.empty());
  EXPECT_LE(packets.front().start, 1'000'000);  // within 0.1 s of the start (encoder delay)
  // Equal start times are allowed; only a step backwards fails.
  for (std::size_t i = 1; i < packets.size(); ++i) EXPECT_GE(packets[i].start, packets[i - 1].start) << i;
  EXPECT_NEAR(static_cast<double>(packets.back().stop) / 1e7, length, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Formats, DemuxSource, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- files it cannot read: one reason each

struct RefusedCase {
  const char* name;
  // Makes the file at the given path. False means that the source could not be made, which the
  // test reports before it renders anything.
  std::function<bool(const std::string& path)> make;
  HRESULT expected;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Returns true whatever happened, so that a case can use the call as its whole make function.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return true;
}

// Every file here is made under the name source.wav, so ffmpeg cannot go by the extension: each
// ffmpeg command names its output format with -f. The demultiplexer likewise gets no help from the
// name.
const RefusedCase kRefused[] = {
    {"PngNamedWav",
     [](const std::string& p) {
       return Shell("ffmpeg -v error -f lavfi -i color=red:s=16x16 -frames:v 1 -f image2 -c:v png '" + p + "'");
     },
     SFX_E_SOURCE_IS_IMAGE},
    {"JpegNamedWav",
     [](const std::string& p) {
       return Shell("ffmpeg -v error -f lavfi -i color=red:s=16x16 -frames:v 1 -f image2 -c:v mjpeg '" + p + "'");
     },
     SFX_E_SOURCE_IS_IMAGE},
    {"Text", [](const std::string& p) { return WriteText(p, "Some words in a file, which is no sound at all.\n"); },
     SFX_E_UNKNOWN_FORMAT},
    {"RandomBytes",
     [](const std::string& p) {
       std::vector<BYTE> bytes(64 * 1024);
       std::uint32_t x = 12345;
       // A linear congruential generator with a fixed seed gives the same bytes on every run. The
       // top byte is taken because the low bits of such a generator repeat after short periods;
       // the unsigned arithmetic wraps by design.
       for (BYTE& b : bytes) b = static_cast<BYTE>((x = x * 1103515245 + 12345) >> 24);
       WriteAll(p, bytes);
       return true;
     },
     SFX_E_UNKNOWN_FORMAT},
    // Raw PCM is never guessed, however much it looks like sound.
    {"RawPcm", [](const std::string& p) { return Shell("ffmpeg -v error -f lavfi -i sine=d=1 -f s16le '" + p + "'"); },
     SFX_E_UNKNOWN_FORMAT},
    {"Empty", [](const std::string& p) { return WriteText(p, ""); }, SFX_E_SOURCE_EMPTY},
    {"Subtitles",
     [](const std::string& p) {
       // A subtitle file is a format the demultiplexer can identify, so the reason is the lack of
       // audio and not an unknown format.
       return WriteText(p, "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n\n");
     },
     SFX_E_NO_AUDIO_STREAM},
    {"VideoOnly",
     [](const std::string& p) {
       return Shell("ffmpeg -v error -f lavfi -i testsrc=d=1:s=32x32:r=5 -c:v mpeg4 -f matroska '" + p + "'");
     },
     SFX_E_NO_AUDIO_STREAM},
    // An M4A cut before its index ('moov' is written last): identified, but not readable.
    {"M4aWithoutIndex",
     [](const std::string& p) {
       if (!Shell("ffmpeg -v error -f lavfi -i sine=d=1 -c:a aac -f ipod '" + p + "'")) return false;
       auto bytes = ReadFileBytes(p);
       bytes.resize(bytes.size() / 2);
       WriteAll(p, bytes);
       return true;
     },
     SFX_E_DEMUX_DAMAGED},
    // A WAV file with a broken header is the WAVE parser's to refuse, with its own reason.
    {"WavWithoutFmt",
     [](const std::string& p) {
       WriteAll(p, wavetest::Riff(wavetest::Chunk("data", wavetest::Zeros(64))));
       return true;
     },
     SFX_E_NO_FMT_CHUNK},
};

class DemuxRefused : public DemuxTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DemuxRefused, RenderFailsWithItsReason) {
  TempDir dir;
  const std::string path = dir.File("source.wav");
  ASSERT_TRUE(GetParam().make(path));
  ComPtr<IGraphBuilder> graph;
  ComPtr<CPacketSink> sink;
  const HRESULT hr = Render(path, &graph, &sink);
  EXPECT_EQ(hr, GetParam().expected) << std::hex << static_cast<std::uint32_t>(hr);
  char text[1024];
  // Every reason needs a text of its own: an empty one fails here, and one containing "Unknown"
  // fails in the next check.
  EXPECT_GT(AMGetErrorTextA(hr, text, sizeof text), 0u);
  EXPECT_EQ(std::string(text).find("Unknown"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, DemuxRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- damaged files end with what can be read

TEST_F(DemuxTest, TruncatedFlacEndsWithTheFramesBeforeTheCut) {
  TempDir dir;
  const std::string full = dir.File("full.flac"), cut = dir.File("cut.flac");
  ASSERT_TRUE(Shell("ffmpeg -v error -f lavfi -i sine=d=2 -ac 2 '" + full + "'"));
  auto bytes = ReadFileBytes(full);
  const std::size_t whole = ProbePacketSizes(full).size();
  // Multiplies before dividing, since 6 / 10 alone would be 0 in integers.
  bytes.resize(bytes.size() * 6 / 10);
  WriteAll(cut, bytes);
  ComPtr<IGraphBuilder> graph;
  ComPtr<CPacketSink> sink;
  ASSERT_EQ(Render(cut, &graph, &sink), S_OK);
  EXPECT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
  const std::size_t got = sink->Packets().size();
  // About 60 % of the bytes are left, but packets differ in size and the header takes some of
  // them, so the bounds are loose: of 100 packets, 41 to 69 may arrive.
  EXPECT_GT(got, whole * 4 / 10);
  EXPECT_LT(got, whole * 7 / 10);
}

TEST_F(DemuxTest, Mp3WithADamagedMiddleStillCompletes) {
  TempDir dir;
  const std::string path = dir.File("damaged.mp3");
  ASSERT_TRUE(Shell("ffmpeg -v error -f lavfi -i sine=d=3 -c:a libmp3lame -b:a 128k '" + path + "'"));
  // Counted before the damage, because the damaged bytes are written back to the same path.
  const std::size_t whole = ProbePacketSizes(path).size();
  auto bytes = ReadFileBytes(path);
  std::uint32_t x = 99;
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4000; ++i)
    bytes[i] = static_cast<BYTE>((x = x * 1103515245 + 12345) >> 24);
  WriteAll(path, bytes);
  ComPtr<IGraphBuilder> graph;
  ComPtr<CPacketSink> sink;
  ASSERT_EQ(Render(path, &graph, &sink), S_OK);
  EXPECT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
  // Three seconds at 128 kbit/s are about 48,000 bytes, or some 115 frames of about 418 bytes. The
  // 4,000 damaged bytes touch around ten of them, well within the fifth that may be lost.
  EXPECT_GT(sink->Packets().size(), whole * 8 / 10);
}

// ---- the graph around it

TEST_F(DemuxTest, EveryAudioStreamGetsAPinAndTheFirstIsRendered) {
  TempDir dir;
  const std::string path = dir.File("two.mka");
  ASSERT_TRUE(
      Shell("ffmpeg -v error -f lavfi -i sine=f=440:d=1 -f lavfi -i sine=f=880:d=1:r=22050 -map 0 -map 1 -c:a flac '" +
            path + "'"));
  ComPtr<IGraphBuilder> graph;
  ComPtr<CPacketSink> sink;
  ASSERT_EQ(Render(path, &graph, &sink), S_OK);
  const CMediaType mt = sink->Type();
  const auto* f = reinterpret_cast<const AV_STREAM_FORMAT*>(mt.pbFormat);
  // The second stream was made at 22050 Hz, so the rate tells which of the two was rendered.
  EXPECT_EQ(f->wfx.nSamplesPerSec, 44100u);  // the first stream
  ComPtr<IBaseFilter> demux;
  ComPtr<IEnumFilters> filters;
  ASSERT_EQ(graph->EnumFilters(filters.GetAddressOf()), S_OK);
  // ReleaseAndGetAddressOf drops the filter of the previous turn before Next writes the new one
  // over it; otherwise its reference would leak.
  for (ComPtr<IBaseFilter> f2; filters->Next(1, f2.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
    CLSID clsid{};
    f2->GetClassID(&clsid);
    if (clsid == CLSID_AvDemultiplexer) demux = f2;
  }
  ASSERT_TRUE(demux);
  // Both pins exist, although the render connected only the first stream.
  EXPECT_EQ(PinsOf(demux.Get(), PINDIR_OUTPUT).size(), 2u);
}

TEST_F(DemuxTest, ASecondRunDeliversTheWholeStreamAgain) {
  TempDir dir;
  const std::string path = dir.File("a.ogg");
  ASSERT_TRUE(Shell("ffmpeg -v error -f lavfi -i sine=d=1 -c:a libvorbis '" + path + "'"));
  ComPtr<IGraphBuilder> graph;
  ComPtr<CPacketSink> sink;
  ASSERT_EQ(Render(path, &graph, &sink), S_OK);
  EXPECT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
  const std::size_t once = sink->Packets().size();
  EXPECT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
  // The sink keeps the first run's packets, so a second run from the start of the file doubles the
  // count. A run that went on from the end would add none.
  EXPECT_EQ(sink->Packets().size(), 2 * once);
}

TEST_F(DemuxTest, AStopInTheMiddleEndsTheStreamWithoutAnEventAndTheNextRunIsWhole) {
  TempDir dir;
  const std::string path = dir.File("a.ogg");
  ASSERT_TRUE(Shell("ffmpeg -v error -f lavfi -i sine=d=2 -c:a libvorbis '" + path + "'"));
  ComPtr<IGraphBuilder> graph;
  ComPtr<CPacketSink> sink;
  ASSERT_EQ(Render(path, &graph, &sink), S_OK);
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  ASSERT_EQ(graph.As(&control), S_OK);
  ASSERT_EQ(graph.As(&events), S_OK);
  // Must be set before Run, or the streaming thread could be past the fourth packet already.
  sink->holdFrom = 3;  // the streaming thread waits inside its fourth delivery
  ASSERT_EQ(control->Run(), S_OK);
  while (sink->Packets().size() < 4) std::this_thread::yield();
  // Stopping is also what frees the streaming thread from its wait in Receive.
  EXPECT_EQ(control->Stop(), S_OK);
  LONG ev = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // With a timeout of 0, E_ABORT means that the queue is empty: neither a completion nor an error
  // was posted.
  EXPECT_EQ(events->GetEvent(&ev, &p1, &p2, 0), E_ABORT);  // the stop's refusal is no error
  EXPECT_FALSE(sink->GotEndOfStream());
  EXPECT_EQ(sink->Packets().size(), 4u);
  // The list already holds four packets, so with the limit still at 3 the next run would wait at
  // its first delivery and never complete.
  sink->holdFrom = -1;
  EXPECT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
  // The four packets of the interrupted run are taken off; the rest must be the whole file.
  EXPECT_EQ(sink->Packets().size() - 4, ProbePacketSizes(path).size());
}

TEST_F(DemuxTest, TagsOfTheContainerAndTheStreamAreThere) {
  TempDir dir;
  const std::string path = dir.File("tagged.flac");
  ASSERT_TRUE(
      Shell("ffmpeg -v error -f lavfi -i sine=d=0.5 -metadata title=Sonatina -metadata artist=Someone '" + path + "'"));
  // The reader is declared before the demultiplexer, so it is destroyed after it and outlives its
  // use of the pointer.
  CMemoryReader reader(ReadFileBytes(path));
  AvDemuxer demux;
  ASSERT_EQ(demux.Open(&reader), S_OK);
  EXPECT_EQ(demux.FormatName(), "flac");
  std::map<std::string, std::string> tags;
  // When a key occurs twice, the later value wins.
  for (const AvTag& t : demux.Tags(0)) tags[t.key] = t.value;
  EXPECT_EQ(tags["title"], "Sonatina");
  EXPECT_EQ(tags["artist"], "Someone");
}

// ---- the reader underneath

TEST_F(DemuxTest, AReadErrorEndsTheStreamWithTheReadersReason) {
  TempDir dir;
  const std::string path = dir.File("a.flac");
  // Noise, so that the file is large against the reader's 64 KiB reads.
  ASSERT_TRUE(Shell("ffmpeg -v error -f lavfi -i anoisesrc=d=3 -ac 2 '" + path + "'"));
  auto bytes = ReadFileBytes(path);
  CMemoryReader reader(bytes);
  // Reads fail in the last quarter of the file, which leaves Open enough to succeed and some
  // packets to come before the error.
  reader.failFrom = static_cast<std::int64_t>(bytes.size() * 3 / 4);
  AvDemuxer demux;
  ASSERT_EQ(demux.Open(&reader), S_OK);
  AvPacket packet;
  HRESULT hr = S_OK;
  int packets = 0;
  while ((hr = demux.ReadPacket(&packet)) == S_OK) ++packets;
  // The loop ends on any result but S_OK, an ordinary end of stream included, so the reason has to
  // be checked here.
  EXPECT_EQ(hr, SFX_E_SOURCE_READ);
  EXPECT_GT(packets, 0);
}

TEST_F(DemuxTest, AReadErrorWhileProbingIsTheReadersReason) {
  TempDir dir;
  const std::string path = dir.File("a.mp3");
  ASSERT_TRUE(Shell("ffmpeg -v error -f lavfi -i sine=d=1 -c:a libmp3lame '" + path + "'"));
  CMemoryReader reader(ReadFileBytes(path));
  // So early that the failure falls within Open. The reader's error must come out, not a verdict
  // on the format drawn from the few bytes that were read.
  reader.failFrom = 100;
  AvDemuxer demux;
  EXPECT_EQ(demux.Open(&reader), SFX_E_SOURCE_READ);
}

}  // namespace
