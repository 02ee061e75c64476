// The decoder on the demultiplexer's side: streams of non-WAV files, as libavformat reads them,
// one packet a sample with its time stamps, in AV_STREAM_FORMAT media types. Each decodes to
// the length of the one-second source it was made from, its priming and end padding dropped as
// the container states them: exactly for lossless codecs, within a frame for the others (ffmpeg
// itself keeps AAC's end padding in an M4A file and loses Vorbis's first 128 samples).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "av/holders.h"
#include "dshow/av_stream_format.h"
#include "codecs/decoder_core.h"
#include "codecs/decoder_filter.h"
#include "codecs/decoder_input.h"
#include "com/le_bytes.h"
#include "com_fixture.h"
#include "demux/stream_media_type.h"
#include "dshow/dshow.h"
#include "filter_harness.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace {

// What the demultiplexer offers for the stream: its own media-type function.
CMediaType StreamType(const AVStream& st) {
  CMediaType mt;
  EXPECT_EQ(AvStreamMediaType(st, -1, &mt), S_OK);
  return mt;
}

// The times a demultiplexer gives a packet, from the stream's start (its start_time, where the
// container puts the end of the priming): a packet of priming starts before 0, and the stop of
// the last packet is where the audio ends, an end trim that libavformat gives only as side
// data (MP3's LAME tag) taken off a full-length packet.
void PacketTimes(const AVStream& st, const AVPacket& p, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  const AVRational hundredNs{1, 10'000'000};
  const int64_t origin = st.start_time != AV_NOPTS_VALUE ? st.start_time : 0;
  int64_t duration = p.duration;
  std::size_t size = 0;
  const uint8_t* skip = av_packet_get_side_data(&p, AV_PKT_DATA_SKIP_SAMPLES, &size);
  const int frame = st.codecpar->frame_size;
  if (skip != nullptr && size >= 8 && frame > 0 &&
      av_rescale_q(duration, st.time_base, AVRational{1, st.codecpar->sample_rate}) == frame) {
    const uint32_t endSkip = le::Read32(skip + 4);
    duration -= av_rescale_q(endSkip, AVRational{1, st.codecpar->sample_rate}, st.time_base);
  }
  *start = av_rescale_q(p.pts - origin, st.time_base, hundredNs);
  *stop = av_rescale_q(p.pts - origin + duration, st.time_base, hundredNs);
}

class DecoderStreams : public ComFixture {
 protected:
  void RegisterClasses(ClassRegistry& registry) override {
    RegisterMediaFrameworkClasses(registry);
    RegisterAudioDecoder(registry);
  }
  TempDir dir_;
};

struct MadeFile {
  const char* name;
  const char* command;  // writes $OUT
  const char* extension;
  int rate;
  long slack;  // frames the result may differ from the source's length by
};

void PrintTo(const MadeFile& m, std::ostream* os) { *os << m.name; }

const MadeFile kFiles[] = {
    {"flac16", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a flac \"$OUT\"", "flac", 44100, 0},
    {"flac24", "ffmpeg -v error -f lavfi -i sine=f=440:r=96000:d=1 -c:a flac -sample_fmt s32 \"$OUT\"", "flac", 96000, 0},
    {"mp3", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a libmp3lame \"$OUT\"", "mp3", 44100, 1152},
    {"vorbis", "ffmpeg -v error -f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a libvorbis \"$OUT\"", "ogg", 48000, 1024},
    {"opus", "ffmpeg -v error -f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a libopus \"$OUT\"", "opus", 48000, 960},
    {"aac_m4a", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a aac \"$OUT\"", "m4a", 44100, 1024},
    {"alac", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a alac \"$OUT\"", "m4a", 44100, 0},
    {"aiff", "sox -n -r 22050 -c 2 -b 16 \"$OUT\" synth 1 sine 440", "aiff", 22050, 0},
    {"au_s8", "sox -n -r 8000 -c 1 -e signed -b 8 \"$OUT\" synth 1 sine 440", "au", 8000, 0},
    {"caf_f32be", "ffmpeg -v error -f lavfi -i sine=f=440:r=32000:d=1 -c:a pcm_f32be \"$OUT\"", "caf", 32000, 0},
    {"wavpack", "ffmpeg -v error -f lavfi -i sine=f=440:r=44100:d=1 -ac 2 -c:a wavpack \"$OUT\"", "wv", 44100, 0},
    {"w64_s16", "ffmpeg -v error -f lavfi -i sine=f=440:r=16000:d=1 -c:a pcm_s16le \"$OUT\"", "w64", 16000, 0},
};

class DecoderStreamFiles : public DecoderStreams, public ::testing::WithParamInterface<MadeFile> {};

TEST_P(DecoderStreamFiles, DecodeToFfmpegsLength) {
  const MadeFile& m = GetParam();
  const std::string path = dir_.File(std::string("in.") + m.extension);
  ASSERT_EQ(RunProcess({"sh", "-c", "OUT='" + path + "'; " + m.command}).status, 0);
  // ffmpeg's own decode of the file, counted in frames, for the record.
  const std::string raw = dir_.File("ref.raw");
  ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-i", path, "-ac", "1", "-f", "s16le", raw}).status, 0);
  const long ffmpegFrames = static_cast<long>(std::filesystem::file_size(raw) / 2);
  const long expected = m.rate;  // one second

  AVFormatContext* raw_ctx = nullptr;
  ASSERT_EQ(avformat_open_input(&raw_ctx, path.c_str(), nullptr, nullptr), 0);
  av::FormatContextPtr fmt(raw_ctx);
  ASSERT_GE(avformat_find_stream_info(fmt.get(), nullptr), 0);
  const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  ASSERT_GE(index, 0);
  const AVStream& st = *fmt->streams[index];

  ComPtr<IBaseFilter> decoder;
  ASSERT_EQ(CoCreateInstance(CLSID_AudioDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(decoder.GetAddressOf())),
            S_OK);
  auto source = ComPtr<harness::CPushSource>::Adopt(new harness::CPushSource());
  auto sink = ComPtr<harness::CCollectSink>::Adopt(new harness::CCollectSink());
  ComPtr<IPin> in = harness::FindPin(decoder.Get(), PINDIR_INPUT), out = harness::FindPin(decoder.Get(), PINDIR_OUTPUT);
  const CMediaType type = StreamType(st);
  ASSERT_EQ(source->Out().Connect(in.Get(), &type), S_OK);
  ASSERT_EQ(out->Connect(&sink->In(), nullptr), S_OK);
  const CMediaType pcm = sink->In().CurrentMediaType();
  const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(pcm.pbFormat);
  EXPECT_EQ(wfx->nChannels, st.codecpar->ch_layout.nb_channels);
  EXPECT_EQ(static_cast<int>(wfx->nSamplesPerSec), st.codecpar->sample_rate);
  ASSERT_EQ(sink->Pause(), S_OK);
  ASSERT_EQ(decoder->Pause(), S_OK);
  ASSERT_EQ(source->Pause(), S_OK);

  av::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(fmt.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      ComPtr<IMediaSample> s;
      ASSERT_EQ(source->Out().GetDeliveryBuffer(packet->size, &s), S_OK);
      BYTE* p = nullptr;
      s->GetPointer(&p);
      std::memcpy(p, packet->data, static_cast<std::size_t>(packet->size));
      s->SetActualDataLength(packet->size);
      if (packet->pts != AV_NOPTS_VALUE) {
        REFERENCE_TIME start, stop;
        PacketTimes(st, *packet, &start, &stop);
        s->SetTime(&start, &stop);
      }
      EXPECT_EQ(source->Out().Deliver(s.Get()), S_OK);
    }
    av_packet_unref(packet.get());
  }
  EXPECT_EQ(source->Out().DeliverEndOfStream(), S_OK);
  source->Stop();
  decoder->Stop();
  sink->Stop();
  const long frames = static_cast<long>(sink->bytes.size() / wfx->nBlockAlign);
  std::printf("%s: %ld frames of %ld (ffmpeg decodes %ld)\n", m.name, frames, expected, ffmpegFrames);
  EXPECT_NEAR(frames, expected, m.slack);
  harness::Unplug(&source->Out(), in.Get());
  harness::Unplug(out.Get(), &sink->In());
}

INSTANTIATE_TEST_SUITE_P(FfmpegAndSox, DecoderStreamFiles, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// --- FLAC decoded ahead on the decoder's own threads ---

// What a core made of a stream: every byte it gave, the first failure, its lengths.
struct CoreResult {
  std::vector<BYTE> bytes;
  HRESULT hr = S_OK;
  long long frames = 0, slack = 0;
  bool operator==(const CoreResult&) const = default;
};

// Damage done to the n-th packet of the stream before the core sees it.
using PacketDamage = void (*)(std::vector<BYTE>& packet, long n);

// The file's packets, as the demultiplexer hands them over, through a core with `workers`
// threads of its own (0: none), each first damaged by `damage` when there is one.
CoreResult DecodeWithWorkers(const std::string& path, int workers, PacketDamage damage = nullptr) {
  CoreResult r;
  AVFormatContext* raw_ctx = nullptr;
  if (avformat_open_input(&raw_ctx, path.c_str(), nullptr, nullptr) != 0) return {{}, E_FAIL};
  av::FormatContextPtr fmt(raw_ctx);
  if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return {{}, E_FAIL};
  const int index = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return {{}, E_FAIL};
  const AVStream& st = *fmt->streams[index];
  DecoderInput in;
  DecoderOutput plan;
  EXPECT_EQ(DecoderInputFromMediaType(StreamType(st), &in), S_OK);
  EXPECT_EQ(DecoderCore::Probe(in, &plan), S_OK);
  DecoderCore core;
  EXPECT_EQ(core.Open(in, plan.format, -1, workers), S_OK);
  const auto take = [&] {
    const std::span<const BYTE> out = core.Output();
    r.bytes.insert(r.bytes.end(), out.begin(), out.end());
    core.ConsumeOutput();
  };
  av::PacketPtr packet(av_packet_alloc());
  long n = 0;
  while (SUCCEEDED(r.hr) && av_read_frame(fmt.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      std::optional<DecoderCore::SampleTime> time;
      if (packet->pts != AV_NOPTS_VALUE) {
        time.emplace();
        PacketTimes(st, *packet, &time->start, &time->stop);
      }
      std::vector<BYTE> bytes(packet->data, packet->data + packet->size);
      if (damage != nullptr) damage(bytes, n);
      ++n;
      r.hr = core.Write(bytes.data(), bytes.size(), time);
      take();
    }
    av_packet_unref(packet.get());
  }
  if (SUCCEEDED(r.hr)) r.hr = core.Finish();
  take();
  r.frames = core.FramesOut();
  r.slack = core.ShortSlack();
  return r;
}

// The decoder's own threads (1 and 3 of them) give one decoder's bytes, result and lengths.
void ExpectFarmedAsOneDecoder(const std::string& path, PacketDamage damage = nullptr) {
  const CoreResult one = DecodeWithWorkers(path, 0, damage);
  EXPECT_GT(one.bytes.size(), 0u);
  for (int workers : {1, 3}) {
    const CoreResult farmed = DecodeWithWorkers(path, workers, damage);
    EXPECT_EQ(farmed.hr, one.hr) << workers << " threads";
    EXPECT_EQ(farmed.frames, one.frames) << workers << " threads";
    EXPECT_EQ(farmed.slack, one.slack) << workers << " threads";
    EXPECT_TRUE(farmed.bytes == one.bytes)
        << workers << " threads: " << farmed.bytes.size() << " bytes against " << one.bytes.size();
  }
}

struct FlacCase {
  const char* name;
  const char* command;                 // writes $OUT
  void (*damage)(std::vector<BYTE>&);  // or none
};

void PrintTo(const FlacCase& c, std::ostream* os) { *os << c.name; }

void ZeroAThird(std::vector<BYTE>& b) { std::fill(b.begin() + b.size() / 3, b.begin() + b.size() / 2, 0); }
void CutInHalf(std::vector<BYTE>& b) { b.resize(b.size() / 2); }
void Scramble(std::vector<BYTE>& b) {
  std::uint32_t x = 7;
  for (std::size_t i = b.size() / 4; i < b.size() / 4 * 3; i += 97)
    b[i] ^= static_cast<BYTE>((x = x * 1103515245u + 12345u) >> 24);
}

const FlacCase kFlacCases[] = {
    {"Clean16", "ffmpeg -v error -f lavfi -i anoisesrc=r=44100:d=4:a=0.3 -ac 2 -c:a flac \"$OUT\"", nullptr},
    {"Clean24At96k", "ffmpeg -v error -f lavfi -i sine=f=440:r=96000:d=3 -ac 2 -c:a flac -sample_fmt s32 \"$OUT\"",
     nullptr},
    {"AThirdZeroed", "ffmpeg -v error -f lavfi -i anoisesrc=r=44100:d=4:a=0.3 -ac 2 -c:a flac \"$OUT\"", ZeroAThird},
    {"CutInHalf", "ffmpeg -v error -f lavfi -i anoisesrc=r=44100:d=4:a=0.3 -ac 2 -c:a flac \"$OUT\"", CutInHalf},
    {"Scrambled", "ffmpeg -v error -f lavfi -i anoisesrc=r=44100:d=4:a=0.3 -ac 2 -c:a flac \"$OUT\"", Scramble},
};

class FarmedFlac : public DecoderStreams, public ::testing::WithParamInterface<FlacCase> {};

// The same bytes, the same end and the same lengths as one decoder on the caller's thread,
// for every count of threads and for damaged files too (whose concealment follows each
// packet's own result).
TEST_P(FarmedFlac, DecodesToTheBytesOfOneDecoder) {
  const FlacCase& c = GetParam();
  const std::string path = dir_.File("in.flac");
  ASSERT_EQ(RunProcess({"sh", "-c", "OUT='" + path + "'; " + c.command}).status, 0);
  if (c.damage != nullptr) {
    std::ifstream file(path, std::ios::binary);
    std::vector<BYTE> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    c.damage(b);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  ExpectFarmedAsOneDecoder(path);
}

INSTANTIATE_TEST_SUITE_P(Files, FarmedFlac, ::testing::ValuesIn(kFlacCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Vorbis decoded ahead on the decoder's own threads, each batch after a primer ---

struct VorbisCase {
  const char* name;
  const char* command;  // writes $OUT
  PacketDamage damage;  // or none
};

void PrintTo(const VorbisCase& c, std::ostream* os) { *os << c.name; }

// Packets 40 to 99 zeroed (they decode as short blocks of nothing, or fail), every third one
// of 30 to 119 scrambled, every fifth one from 20 on cut to a third.
void ZeroSome(std::vector<BYTE>& b, long n) {
  if (n >= 40 && n < 100) std::fill(b.begin(), b.end(), 0);
}
void ScrambleSome(std::vector<BYTE>& b, long n) {
  if (n < 30 || n >= 120 || n % 3 != 0) return;
  std::uint32_t x = static_cast<std::uint32_t>(n);
  for (std::size_t i = 1; i < b.size(); i += 7) b[i] ^= static_cast<BYTE>((x = x * 1103515245u + 12345u) >> 24);
}
void CutSome(std::vector<BYTE>& b, long n) {
  if (n >= 20 && n % 5 == 0) b.resize(b.size() / 3);
}

#define SFX_CLICKS "aevalsrc=if(lt(mod(t\\,0.19)\\,0.003)\\,0.9\\,0.02*sin(2*PI*440*t)):s=44100:d=4"
const VorbisCase kVorbisCases[] = {
    {"Stereo44kQ3", "ffmpeg -v error -f lavfi -i anoisesrc=r=44100:d=4:a=0.3 -ac 2 -c:a libvorbis -q:a 3 \"$OUT\"",
     nullptr},
    {"Mono48kQ8", "ffmpeg -v error -f lavfi -i sine=f=440:r=48000:d=3.3217 -c:a libvorbis -q:a 8 \"$OUT\"", nullptr},
    {"Stereo48kQ0OddLength",
     "ffmpeg -v error -f lavfi -i anoisesrc=r=48000:d=2.71:a=0.2 -ac 2 -c:a libvorbis -q:a 0 \"$OUT\"", nullptr},
    {"ClicksChangeBlockSizes", "ffmpeg -v error -f lavfi -i \"" SFX_CLICKS "\" -ac 2 -c:a libvorbis -q:a 5 \"$OUT\"",
     nullptr},
    {"ZeroedPackets", "ffmpeg -v error -f lavfi -i anoisesrc=r=44100:d=4:a=0.3 -ac 2 -c:a libvorbis \"$OUT\"", ZeroSome},
    {"ScrambledPackets", "ffmpeg -v error -f lavfi -i \"" SFX_CLICKS "\" -ac 2 -c:a libvorbis \"$OUT\"", ScrambleSome},
    {"CutPackets", "ffmpeg -v error -f lavfi -i anoisesrc=r=44100:d=4:a=0.3 -c:a libvorbis \"$OUT\"", CutSome},
};
#undef SFX_CLICKS

class FarmedVorbis : public DecoderStreams, public ::testing::WithParamInterface<VorbisCase> {};

// The same bytes, end and lengths as one decoder, for every count of threads: each batch
// decoded after the packets before it on another decoder, damaged packets too.
TEST_P(FarmedVorbis, DecodesToTheBytesOfOneDecoder) {
  const VorbisCase& c = GetParam();
  const std::string path = dir_.File("in.ogg");
  ASSERT_EQ(RunProcess({"sh", "-c", "OUT='" + path + "'; " + c.command}).status, 0);
  ExpectFarmedAsOneDecoder(path, c.damage);
}

INSTANTIATE_TEST_SUITE_P(Files, FarmedVorbis, ::testing::ValuesIn(kVorbisCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
