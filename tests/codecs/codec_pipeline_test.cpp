// End to end through the real graph: WAV source -> WAVE parser -> codec -> WAV destination ->
// File Writer, for every format of every codec, checked with independent decoders (ffprobe,
// ffmpeg, and sox for the formats sox reads).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec_formats.h"
#include "codecs/codec_table.h"
#include "codecs/codecs.h"
#include "dshow/dshow.h"
#include "demux/demux.h"
#include "filters/filters.h"
#include "com_fixture.h"
#include "pcm_synthesis.h"
#include "process_runner.h"
#include "riff_chunks.h"
#include "temp_dir.h"
#include "wav_builder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// --- sources ---

struct SourceSpec {
  const char* name;
  int channels;
  int rate;
  SampleType sample;
  double seconds;
};

// A WAV file of one tone per channel (ToneHz) at level 0.5.
void WriteSource(const std::string& path, const SourceSpec& s) {
  const auto frames = static_cast<long long>(s.seconds * s.rate);
  wavetest::WriteFile(
      path, wavetest::PcmWav(s.channels, s.rate, s.sample, PcmBytes(Tones(s.channels, s.rate, frames), s.sample)));
}

// --- the graph ---

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

ComPtr<IBaseFilter> AddFilter(IGraphBuilder* graph, const CLSID& clsid, const char16_t* name) {
  ComPtr<IBaseFilter> f;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(f.GetAddressOf())))) return nullptr;
  graph->AddFilter(f.Get(), name);
  return f;
}

// The encoding job: four filters, render, the format on the codec's output pin, run until
// the graph completes. Returns the completion's event code (0 when it never ran).
struct JobResult {
  HRESULT render = E_FAIL, setFormat = E_FAIL, run = E_FAIL;
  LONG event = 0;
};

JobResult Encode(const std::string& source, const std::string& dest, const CodecDescriptor& codec, int formatIndex) {
  JobResult r;
  ComPtr<IGraphBuilder> graph;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(graph.GetAddressOf()))))
    return r;
  ComPtr<IBaseFilter> wavDest = AddFilter(graph.Get(), CLSID_WavDest, u"WavDest");
  ComPtr<IBaseFilter> codecFilter = AddFilter(graph.Get(), codec.clsid, u"ACM Codec");
  ComPtr<IBaseFilter> parser = AddFilter(graph.Get(), CLSID_WAVEParser, u"Parser");
  ComPtr<IBaseFilter> writer = AddFilter(graph.Get(), CLSID_FileWriter, u"File Writer");
  if (!wavDest || !codecFilter || !parser || !writer) return r;
  ComPtr<IFileSinkFilter> sink;
  if (FAILED(writer.As(&sink))) return r;
  sink->SetFileName(Wide(dest).c_str(), nullptr);
  sink = nullptr;

  r.render = graph->RenderFile(Wide(source).c_str(), nullptr);
  if (FAILED(r.render)) return r;

  // The format as the catalogue has it: from GetStreamCaps of another instance of the codec.
  AM_MEDIA_TYPE* mt = nullptr;
  {
    ComPtr<IBaseFilter> other;
    if (FAILED(CoCreateInstance(codec.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(other.GetAddressOf()))))
      return r;
    ComPtr<IEnumPins> pins;
    other->EnumPins(pins.GetAddressOf());
    for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
      ComPtr<IAMStreamConfig> config;
      if (SUCCEEDED(pin.As(&config))) {
        AUDIO_STREAM_CONFIG_CAPS caps;
        config->GetStreamCaps(formatIndex, &mt, reinterpret_cast<BYTE*>(&caps));
      }
    }
  }
  if (mt == nullptr) return r;
  ComPtr<IEnumPins> pins;
  codecFilter->EnumPins(pins.GetAddressOf());
  for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;) {
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    ComPtr<IAMStreamConfig> config;
    if (dir == PINDIR_OUTPUT && SUCCEEDED(pin.As(&config))) r.setFormat = config->SetFormat(mt);
  }
  DeleteMediaType(mt);

  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  if (FAILED(graph.As(&control)) || FAILED(graph.As(&events))) return r;
  r.run = control->Run();
  if (SUCCEEDED(r.run)) {
    // Bounded: a graph that never completes fails the test instead of hanging it.
    for (int pass = 0; pass < 120 && r.event == 0; ++pass) events->WaitForCompletion(1000, &r.event);
  }
  control->Stop();
  return r;
}

// --- analysis ---

// Amplitude (0..1 of full scale) of a tone in one channel of interleaved s16, over a window of
// exactly one second from `from` (so that whole-hertz tones fall on a bin).
double ToneLevel(const std::vector<std::int16_t>& pcm, int channels, int rate, int channel, double hz, int from) {
  double s1 = 0, s2 = 0;
  const double coeff = 2 * std::cos(2 * kPi * hz / rate);
  for (int i = 0; i < rate; ++i) {
    const double x = pcm[static_cast<std::size_t>(from + i) * channels + channel] / 32768.0;
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / rate;
}

std::vector<std::int16_t> ReadS16(const std::string& path) {
  const std::vector<BYTE> b = wavetest::ReadFile(path);
  std::vector<std::int16_t> v(b.size() / 2);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::int16_t(b[2 * i] | (b[2 * i + 1] << 8));
  return v;
}

// The chunks of a RIFF file, by id (the first of each).
std::map<std::string, std::vector<BYTE>> Chunks(const std::vector<BYTE>& file) {
  std::map<std::string, std::vector<BYTE>> chunks;
  for (const RiffChunk& c : RiffChunks(file))
    if (!chunks.count(c.id)) chunks[c.id].assign(file.begin() + c.offset, file.begin() + c.offset + c.size);
  return chunks;
}

// How much longer than the source a decoded stream may be: the encoder's priming and its last
// frame. LAME's 1105 samples of delay plus up to two 576-sample frames are long at low rates.
double Allowance(const CodecDescriptor& codec, const FormatDescriptor& f) {
  if (codec.kind == CodecKind::Mp3) return std::max(0.12, (1105.0 + 2 * 576.0) / f.wave.nSamplesPerSec);
  return 0.12;
}

bool SoxReads(CodecKind k) {
  return k == CodecKind::Pcm || k == CodecKind::ALaw || k == CodecKind::MuLaw || k == CodecKind::ImaAdpcm ||
         k == CodecKind::MsAdpcm || k == CodecKind::Gsm;
}

// --- the tests ---

class PipelineTest : public ComFixture {
 protected:
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterBuiltInFilters(registry);
    RegisterAvDemultiplexer(registry);
    RegisterInstalledCodecs(registry);
  }
  void SetUp() override {
    ComFixture::SetUp();
    ASSERT_FALSE(dir_.path().empty());
  }

  // Encodes the source into the format and checks the file with ffprobe and ffmpeg; the decoded
  // samples come back for the tone checks.
  void EncodeAndProbe(const SourceSpec& src, const CodecDescriptor& codec, int formatIndex,
                      std::vector<std::int16_t>* decoded) {
    const FormatDescriptor& f = codec.formats[formatIndex];
    const std::string source = dir_.File("source.wav"), dest = dir_.File("out.wav");
    WriteSource(source, src);
    const JobResult job = Encode(source, dest, codec, formatIndex);
    ASSERT_EQ(job.render, S_OK);
    ASSERT_EQ(job.setFormat, S_OK);
    ASSERT_EQ(job.run, S_OK);
    ASSERT_EQ(job.event, EC_COMPLETE);

    // The file's own header: the catalogue's fmt block, 'fact' with the source's length at the
    // output rate, an even data chunk.
    const auto chunks = Chunks(wavetest::ReadFile(dest));
    ASSERT_TRUE(chunks.count("fmt ") && chunks.count("data"));
    const std::vector<BYTE>& fmt = chunks.at("fmt ");
    ASSERT_GE(fmt.size(), 16u);
    EXPECT_EQ(fmt[0] | (fmt[1] << 8), f.wave.wFormatTag);
    EXPECT_EQ(chunks.at("data").size() % 2, 0u);
    const double frames = src.seconds * f.wave.nSamplesPerSec;
    if (f.wave.wFormatTag != WAVE_FORMAT_PCM) {
      ASSERT_TRUE(chunks.count("fact"));
      const auto& fact = chunks.at("fact");
      ASSERT_GE(fact.size(), 4u);
      const double length = double(fact[0] | (fact[1] << 8) | (fact[2] << 16) | (std::uint32_t(fact[3]) << 24));
      EXPECT_NEAR(length, frames, 1.0);
    }

    const ProcessResult probe = RunShell(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_tag,channels,sample_rate -of default=nw=1 '" +
        dest + "'");
    ASSERT_EQ(probe.status, 0) << probe.err;
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%04x", f.wave.wFormatTag);
    EXPECT_NE(probe.out.find(std::string("codec_tag=") + tag), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("channels=" + std::to_string(f.wave.nChannels) + "\n"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("sample_rate=" + std::to_string(f.wave.nSamplesPerSec) + "\n"), std::string::npos)
        << probe.out;

    const std::string raw = dir_.File("ffmpeg.raw");
    const ProcessResult decode =
        RunShell("ffmpeg -v error -y -i '" + dest + "' -f s16le -acodec pcm_s16le '" + raw + "'");
    ASSERT_EQ(decode.status, 0) << decode.err;
    EXPECT_EQ(decode.err, "") << "ffmpeg reported errors while decoding";
    *decoded = ReadS16(raw);
    const double seconds = double(decoded->size()) / f.wave.nChannels / f.wave.nSamplesPerSec;
    // The source's length plus the encoder's priming and padding.
    EXPECT_GE(seconds, src.seconds - 0.005);
    EXPECT_LE(seconds, src.seconds + Allowance(codec, f));
  }

  // The tones of the two-tone source, in a decoded stream: stereo keeps 440 Hz left and 1000 Hz
  // right at level 0.5 (within 3 dB); mono has the mix of both.
  static void CheckTones(const std::vector<std::int16_t>& pcm, const FormatDescriptor& f, const char* who) {
    SCOPED_TRACE(who);
    const int ch = f.wave.nChannels, rate = static_cast<int>(f.wave.nSamplesPerSec);
    ASSERT_GE(pcm.size(), static_cast<std::size_t>(ch) * rate * 3 / 2);
    const int from = rate / 4;
    const double lo = 0.5 / std::sqrt(2.0), hi = 0.5 * std::sqrt(2.0);
    if (ch == 2) {
      EXPECT_GT(ToneLevel(pcm, 2, rate, 0, 440, from), lo);
      EXPECT_LT(ToneLevel(pcm, 2, rate, 0, 440, from), hi);
      EXPECT_GT(ToneLevel(pcm, 2, rate, 1, 1000, from), lo);
      EXPECT_LT(ToneLevel(pcm, 2, rate, 1, 1000, from), hi);
      EXPECT_LT(ToneLevel(pcm, 2, rate, 0, 1000, from), 0.05) << "channels kept apart";
      EXPECT_LT(ToneLevel(pcm, 2, rate, 1, 440, from), 0.05);
    } else {
      // Mixed down: each tone at half the level (or -3 dB), within 3 dB more.
      for (double hz : {440.0, 1000.0}) {
        EXPECT_GT(ToneLevel(pcm, 1, rate, 0, hz, from), 0.25 / std::sqrt(2.0)) << hz;
        EXPECT_LT(ToneLevel(pcm, 1, rate, 0, hz, from), 0.5) << hz;
      }
    }
  }

  TempDir dir_;
};

class EveryFormat : public PipelineTest, public ::testing::WithParamInterface<FormatRef> {};

// The two-second two-tone source through every format.
TEST_P(EveryFormat, EncodesTheTwoToneSourceSoThatDecodersReadItBack) {
  const CodecDescriptor& codec = CodecTable()[GetParam().codec];
  const FormatDescriptor& f = codec.formats[GetParam().format];
  SCOPED_TRACE(f.label);
  std::vector<std::int16_t> decoded;
  ASSERT_NO_FATAL_FAILURE(
      EncodeAndProbe({"two-tone", 2, 44100, SampleType::S16, 2.0}, codec, GetParam().format, &decoded));
  CheckTones(decoded, f, "ffmpeg");

  if (SoxReads(codec.kind)) {
    const std::string dest = dir_.File("out.wav"), raw = dir_.File("sox.raw");
    const ProcessResult sox = RunShell("sox '" + dest + "' -t raw -e signed-integer -b 16 -L '" + raw + "'");
    ASSERT_EQ(sox.status, 0) << sox.err;
    const std::vector<std::int16_t> soxed = ReadS16(raw);
    const double seconds = double(soxed.size()) / f.wave.nChannels / f.wave.nSamplesPerSec;
    EXPECT_GE(seconds, 2.0 - 0.005);
    EXPECT_LE(seconds, 2.0 + Allowance(codec, f));
    CheckTones(soxed, f, "sox");
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryFormat, ::testing::ValuesIn(AllFormats()), FormatName);

// Other sources to each codec's first and last format: the file decodes, with sound in it.
struct SourceCase {
  SourceSpec source;
  int codec;
  bool last;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
  *os << c.source.name << " to codec " << c.codec << (c.last ? " last format" : " first format");
}

std::vector<SourceCase> SourceCases() {
  const SourceSpec sources[] = {
      {"u8", 2, 44100, SampleType::U8, 1.0},       {"s24", 2, 44100, SampleType::S24, 1.0},
      {"s32", 2, 48000, SampleType::S32, 1.0},     {"f32", 2, 44100, SampleType::F32, 1.0},
      {"mono", 1, 22050, SampleType::S16, 1.0},    {"six_channels", 6, 48000, SampleType::S16, 1.0},
      {"hz96000", 2, 96000, SampleType::S16, 1.0},
  };
  std::vector<SourceCase> v;
  for (const SourceSpec& s : sources)
    for (const CodecDescriptor& c : CodecTable())
      for (bool last : {false, true}) v.push_back({s, c.index, last});
  return v;
}

class EverySource : public PipelineTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(EverySource, EncodesToTheFirstAndLastFormats) {
  const SourceCase& k = GetParam();
  const CodecDescriptor& codec = CodecTable()[k.codec];
  const int index = k.last ? static_cast<int>(codec.formats.size()) - 1 : 0;
  const FormatDescriptor& f = codec.formats[index];
  SCOPED_TRACE(std::string(k.source.name) + " -> " + f.label);
  std::vector<std::int16_t> decoded;
  ASSERT_NO_FATAL_FAILURE(EncodeAndProbe(k.source, codec, index, &decoded));
  // The 440 Hz of the first channel reaches the output (alone in the left channel of a
  // stereo output, mixed in a mono one).
  const int rate = static_cast<int>(f.wave.nSamplesPerSec);
  ASSERT_GE(decoded.size(), static_cast<std::size_t>(f.wave.nChannels) * rate * 3 / 4 + rate / 8);
  double level = 0;
  double s1 = 0, s2 = 0;
  const double coeff = 2 * std::cos(2 * kPi * 440.0 / rate);
  const int n = rate / 2;  // half a second: 440 Hz is a whole bin (2 Hz bins)
  for (int i = 0; i < n; ++i) {
    const double x = decoded[static_cast<std::size_t>(rate / 8 + i) * f.wave.nChannels] / 32768.0;
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  level = 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / n;
  EXPECT_GT(level, 0.04) << "the first channel's tone is in the output";
  EXPECT_LT(level, 0.8);
}

INSTANTIATE_TEST_SUITE_P(Sources, EverySource, ::testing::ValuesIn(SourceCases()),
                         [](const ::testing::TestParamInfo<SourceCase>& p) {
                           return std::string(p.param.source.name) + "_codec" + std::to_string(p.param.codec) +
                                  (p.param.last ? "_last" : "_first");
                         });

}  // namespace
