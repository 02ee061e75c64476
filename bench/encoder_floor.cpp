// encoder_floor: what encoding costs at the least. Each case feeds the samples of one WAV file,
// already in memory, to a libavcodec encoder opened with one catalogue format's settings: no
// graph, no files, packets counted and dropped. Two families per case:
//   floor/<case>  libavcodec and libswresample called directly, as a minimal program would;
//   core/<case>   the same samples through the program's encoder core (EncoderCore), in
//                 64 KiB writes as the WAVE parser delivers them, output consumed after each.
// The difference between the two is the encoder core's own cost; the difference between
// `core` and a whole sonafex-cli run is the graph's and the files'.
//
//   encoder_floor --input=IN.wav --case=MP3:7:18 [--case=...] [--benchmark_* flags]
// A case is NAME:CODEC_INDEX:FORMAT_INDEX, the indexes of sonafex-cli --list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/samplefmt.h>
}

#include "av/holders.h"
#include "av/log.h"
#include "av/resampler.h"
#include "codecs/codec_table.h"
#include "codecs/encoder_core.h"
#include "codecs/pcm_format.h"
#include "com/le_bytes.h"

namespace {

// The source: interleaved PCM and its layout.
struct Source {
  // The fields are filled straight from the WAV header or by SyntheticSource. blockAlign, the
  // bytes of one sample across its channels, turns data.size() into a frame count and frame
  // numbers into byte offsets.
  PcmFormat format;
  // Needed just while loading, to choose format.type; the encode paths look at the type instead.
  int bits = 0;
  std::vector<std::uint8_t> data;
};

// Integer PCM WAV files as sox writes them (tag 1 or EXTENSIBLE); enough for the benchmark's
// own inputs, not a general reader.
Source LoadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    throw std::runtime_error(path + " is not a RIFF WAVE file");
  Source s;
  bool haveFormat = false;
  std::size_t pos = 12;
  while (pos + 8 <= file.size()) {
    const std::uint8_t* chunk = file.data() + pos;
    const std::size_t size = le::Read32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t avail = std::min(size, file.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && avail >= 16) {
      const std::uint16_t tag = le::Read16(chunk + 8);
      s.format.channels = le::Read16(chunk + 10);
      s.format.sampleRate = static_cast<int>(le::Read32(chunk + 12));
      s.format.blockAlign = le::Read16(chunk + 20);
      s.bits = le::Read16(chunk + 22);
      if (tag != 1 && tag != 0xFFFE) throw std::runtime_error("not integer PCM");
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      s.data.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                    file.begin() + static_cast<std::ptrdiff_t>(body + avail));
    }
    pos = body + size + (size & 1);
  }
  if (!haveFormat || s.data.empty()) throw std::runtime_error(path + " has no PCM data");
  switch (s.bits) {
    case 16: s.format.type = PcmSampleType::S16; break;
    case 24: s.format.type = PcmSampleType::S24; break;
    case 32: s.format.type = PcmSampleType::S32; break;
    default: throw std::runtime_error("unsupported bit depth");
  }
  return s;
}

// Ten seconds of a stereo tone pair, when no input file is named.
Source SyntheticSource() {
  Source s;
  s.format = PcmFormat{2, 44100, PcmSampleType::S16, 4, 0};
  s.bits = 16;
  const int frames = 441000;
  s.data.resize(static_cast<std::size_t>(frames) * 4);
  // A fixed seed and unsigned wrap-around arithmetic give the same samples on each run, so timings
  // and byte counts can be compared between runs.
  std::uint32_t noise = 1;
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = i / 44100.0;
    // The noise term takes 8 bits of the generator, 0 to 255, so it adds at most about 0.062. The
    // peak stays near 0.362, well inside the range that the cast to 16 bits can hold.
    const double l = 0.3 * __builtin_sin(2 * 3.14159265358979 * 440 * t) + ((noise >> 16) & 0xFF) / 4096.0;
    const double r = 0.3 * __builtin_sin(2 * 3.14159265358979 * 660 * t);
    const auto put = [&](std::size_t at, double v) {
      const auto x = static_cast<std::int16_t>(v * 32767);
      s.data[at] = static_cast<std::uint8_t>(x & 0xFF);
      s.data[at + 1] = static_cast<std::uint8_t>((x >> 8) & 0xFF);
    };
    put(static_cast<std::size_t>(i) * 4, l);
    put(static_cast<std::size_t>(i) * 4 + 2, r);
  }
  return s;
}

// Filled once by main before the benchmarks run and read unchanged by both families, so reading
// the file is never part of a timing.
Source g_source;

struct Case {
  std::string name;
  int codec = 0;
  int format = 0;
};

// Throws for an index out of range. The reference outlives the local table, so callers depend on
// the catalogue's entries living on after this call.
const FormatDescriptor& FormatOf(const Case& c) {
  const auto table = CodecTable();
  if (c.codec < 0 || static_cast<std::size_t>(c.codec) >= table.size()) throw std::runtime_error("no such codec");
  const auto formats = table[static_cast<std::size_t>(c.codec)].formats;
  if (c.format < 0 || static_cast<std::size_t>(c.format) >= formats.size()) throw std::runtime_error("no such format");
  return formats[static_cast<std::size_t>(c.format)];
}

// Packed 24-bit has no libswresample format: widened to the top of 32 bits, a chunk at a time
// inside the timed encode, as any program reading such a file must (ffmpeg's decoder does too).
void Widen24(const std::uint8_t* p, std::size_t samples, std::int32_t* out) {
  for (std::size_t i = 0; i < samples; ++i, p += 3) out[i] = static_cast<std::int32_t>(le::Read24(p) << 8);
}

// One whole encode with libavcodec alone. Returns the bytes of packets produced.
long long EncodeDirect(const FormatDescriptor& fd, const Source& src) {
  const std::uint8_t* pcm = src.data.data();
  const std::size_t frames = src.data.size() / static_cast<std::size_t>(src.format.blockAlign);
  const bool packed24 = src.format.type == PcmSampleType::S24;
  const AVSampleFormat inFormat = src.format.type == PcmSampleType::S16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
  const AVCodec* enc = avcodec_find_encoder_by_name(fd.settings.encoder);
  if (enc == nullptr) throw std::runtime_error("encoder missing");
  av::CodecContextPtr ctx(avcodec_alloc_context3(enc));
  const int rate = static_cast<int>(fd.wave.nSamplesPerSec);
  const int channels = fd.wave.nChannels;
  ctx->sample_rate = rate;
  ctx->time_base = AVRational{1, rate};
  av_channel_layout_default(&ctx->ch_layout, channels);
  // The input's format if the encoder takes it, else its planar or packed twin (what ffmpeg's
  // format negotiation picks for 16-bit input), else the encoder's first.
  AVSampleFormat fmt = enc->sample_fmts[0];
  for (const AVSampleFormat* f = enc->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == av_get_alt_sample_fmt(inFormat, 1) || *f == av_get_alt_sample_fmt(inFormat, 0)) fmt = *f;
  for (const AVSampleFormat* f = enc->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == inFormat) fmt = *f;
  ctx->sample_fmt = fmt;
  ctx->bit_rate = fd.settings.bitRate;
  if (fd.settings.strict != kStrictDefault) ctx->strict_std_compliance = fd.settings.strict;
  av::ScopedDictionary options;
  if (fd.settings.blockSize > 0) av_dict_set_int(&options.dict, "block_size", fd.settings.blockSize, 0);
  const int opened = avcodec_open2(ctx.get(), enc, &options.dict);
  if (opened < 0) throw std::runtime_error("encoder refused the settings");

  av::ScopedLayout in;
  AVChannelLayout& inLayout = in.layout;
  av_channel_layout_default(&inLayout, src.format.channels);
  av::SwrPtr swr;
  if (packed24 || fmt != inFormat || rate != src.format.sampleRate ||
      av_channel_layout_compare(&inLayout, &ctx->ch_layout) != 0) {
    if (av::MakeResampler(ctx->ch_layout, fmt, rate, inLayout, inFormat, src.format.sampleRate, &swr) < 0)
      throw std::runtime_error("converter refused");
  }

  const bool variable = (enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  const int frameSize = ctx->frame_size > 0 && !variable ? ctx->frame_size : 4096;
  av::FramePtr frame(av_frame_alloc());
  av::PacketPtr packet(av_packet_alloc());
  long long bytes = 0;
  long long pts = 0;
  const auto drain = [&] {
    while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
      bytes += packet->size;
      av_packet_unref(packet.get());
    }
  };
  const auto send = [&](int samples) {
    frame->nb_samples = samples;
    frame->pts = pts;
    pts += samples;
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0) throw std::runtime_error("encode failed");
    drain();
  };
  const auto newFrame = [&] {
    av_frame_unref(frame.get());
    frame->format = fmt;
    frame->sample_rate = rate;
    frame->nb_samples = frameSize;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::runtime_error("out of memory");
  };

  const int inBytesPerFrame = src.format.blockAlign;
  std::vector<std::int32_t> widened(packed24 ? static_cast<std::size_t>(frameSize) * src.format.channels : 0);
  std::size_t done = 0;
  if (!swr) {
    // Same layout: copy straight into the encoder's frames.
    while (done < frames) {
      const int n = static_cast<int>(std::min<std::size_t>(frameSize, frames - done));
      newFrame();
      std::memcpy(frame->data[0], pcm + done * inBytesPerFrame, static_cast<std::size_t>(n) * inBytesPerFrame);
      send(n);
      done += static_cast<std::size_t>(n);
    }
  } else {
    // The converter writes straight into the encoder's frames and buffers the remainder.
    for (;;) {
      newFrame();
      int got = 0;
      while (got < frameSize) {
        const std::uint8_t* in = pcm + done * inBytesPerFrame;
        const int take = done < frames ? static_cast<int>(std::min<std::size_t>(frameSize, frames - done)) : 0;
        if (packed24 && take > 0) {
          Widen24(in, static_cast<std::size_t>(take) * src.format.channels, widened.data());
          in = reinterpret_cast<const std::uint8_t*>(widened.data());
        }
        std::uint8_t* out[AV_NUM_DATA_POINTERS];
        for (int p = 0; p < AV_NUM_DATA_POINTERS; ++p)
          out[p] = frame->data[p]
                       ? frame->data[p] + static_cast<std::size_t>(got) * (av_sample_fmt_is_planar(fmt)
                                                                               ? av_get_bytes_per_sample(fmt)
                                                                               : av_get_bytes_per_sample(fmt) * channels)
                       : nullptr;
        const int r = swr_convert(swr.get(), out, frameSize - got, take > 0 ? &in : nullptr, take);
        if (r < 0) throw std::runtime_error("convert failed");
        done += static_cast<std::size_t>(take);
        got += r;
        if (take == 0 && r == 0) break;
      }
      if (got > 0) send(got);
      if (got < frameSize) break;
    }
  }
  if (avcodec_send_frame(ctx.get(), nullptr) < 0) throw std::runtime_error("flush failed");
  drain();
  return bytes;
}

void BM_Floor(benchmark::State& state, Case c) {
  const FormatDescriptor& fd = FormatOf(c);
  long long bytes = 0;
  // Opening the encoder, converting and flushing all fall inside the timing, matching what BM_Core
  // times.
  for (auto _ : state) bytes = EncodeDirect(fd, g_source);
  state.counters["out_bytes"] = static_cast<double>(bytes);
}

void BM_Core(benchmark::State& state, Case c) {
  const CodecDescriptor& codec = CodecTable()[static_cast<std::size_t>(c.codec)];
  const FormatDescriptor& fd = FormatOf(c);
  const Source& src = g_source;
  constexpr std::size_t kPiece = 64 * 1024;
  long long bytes = 0;
  for (auto _ : state) {
    EncoderCore core;
    if (FAILED(core.Open(src.format, codec, fd))) {
      state.SkipWithError("the encoder core refused the format");
      return;
    }
    for (std::size_t at = 0; at < src.data.size(); at += kPiece) {
      const std::size_t n = std::min(kPiece, src.data.size() - at);
      if (FAILED(core.Write(src.data.data() + at, n))) {
        state.SkipWithError("write failed");
        return;
      }
      core.ConsumeOutput();
    }
    if (FAILED(core.Finish())) {
      state.SkipWithError("finish failed");
      return;
    }
    bytes = core.Stats().totalBytes;
    core.ConsumeOutput();
  }
  state.counters["out_bytes"] = static_cast<double>(bytes);
}

bool ParseCase(const std::string& text, Case* out) {
  const auto a = text.find(':');
  // The guard matters: npos + 1 wraps to 0, so the second search would start over from the
  // beginning. For "MP3:7:18", a is 3 and b is 5, giving "MP3", 7 and 18.
  const auto b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos) return false;
  try {
    out->name = text.substr(0, a);
    out->codec = std::stoi(text.substr(a + 1, b - a - 1));
    out->format = std::stoi(text.substr(b + 1));
  } catch (const std::exception&) {
    return false;
  }
  return !out->name.empty();
}

}  // namespace

int main(int argc, char** argv) {
  // Our own flags first; the rest goes to Google Benchmark.
  std::string input;
  std::vector<Case> cases;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--input=", 0) == 0) {
      input = arg.substr(8);
    } else if (arg.rfind("--case=", 0) == 0) {
      Case c;
      if (!ParseCase(arg.substr(7), &c)) {
        std::fprintf(stderr, "encoder_floor: bad case '%s' (NAME:CODEC:FORMAT)\n", arg.c_str() + 7);
        return 2;
      }
      cases.push_back(c);
    } else {
      rest.push_back(argv[i]);
    }
  }
  av::QuietLogging();
  try {
    g_source = input.empty() ? SyntheticSource() : LoadWav(input);
    for (const Case& c : cases) FormatOf(c);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "encoder_floor: %s\n", e.what());
    return 2;
  }
  if (cases.empty()) cases.push_back(Case{"MP3", 7, 18});
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(("floor/" + c.name).c_str(), BM_Floor, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark(("core/" + c.name).c_str(), BM_Core, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  int bargc = static_cast<int>(rest.size());
  benchmark::Initialize(&bargc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(bargc, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
