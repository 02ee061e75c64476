#include "codecs/encoder_core.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "codecs/av_error.h"
#include "codecs/stream_padding.h"
#include "dshow/errors.h"

namespace {

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
// An AVChannelLayout that is uninitialised when it goes out of scope.
struct ScopedLayout {
  AVChannelLayout layout{};
  ScopedLayout() = default;
  ScopedLayout(const ScopedLayout&) = delete;
  ScopedLayout& operator=(const ScopedLayout&) = delete;
  ~ScopedLayout() { av_channel_layout_uninit(&layout); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

// Input is converted in chunks of at most this many frames, so the scratch buffers have a
// fixed size after Open.
constexpr int kChunkFrames = 4096;
// Frames per encoder call for encoders without a frame size (PCM, G.711).
constexpr int kPcmFrameSamples = 4096;

AVSampleFormat SampleFormatOf(PcmSampleType t) {
  switch (t) {
    case PcmSampleType::U8: return AV_SAMPLE_FMT_U8;
    case PcmSampleType::S16: return AV_SAMPLE_FMT_S16;
    case PcmSampleType::S24:  // widened to 32 bits before the converter
    case PcmSampleType::S32: return AV_SAMPLE_FMT_S32;
    case PcmSampleType::F32: return AV_SAMPLE_FMT_FLT;
    case PcmSampleType::F64: return AV_SAMPLE_FMT_DBL;
  }
  return AV_SAMPLE_FMT_NONE;
}

// The interleaved sample type of an encoder's sample format (planar or not).
bool PackedTypeOf(AVSampleFormat f, PcmSampleType* out) {
  switch (av_get_packed_sample_fmt(f)) {
    case AV_SAMPLE_FMT_U8: *out = PcmSampleType::U8; return true;
    case AV_SAMPLE_FMT_S16: *out = PcmSampleType::S16; return true;
    case AV_SAMPLE_FMT_S32: *out = PcmSampleType::S32; return true;
    case AV_SAMPLE_FMT_FLT: *out = PcmSampleType::F32; return true;
    case AV_SAMPLE_FMT_DBL: *out = PcmSampleType::F64; return true;
    default: return false;
  }
}

// The speaker layout of a channel count: libavutil's default, or the first n speaker
// positions for counts it has no default for.
int LayoutFor(int channels, std::uint64_t mask, AVChannelLayout* out) {
  if (mask != 0) return av_channel_layout_from_mask(out, mask);
  av_channel_layout_default(out, channels);
  if (out->order == AV_CHANNEL_ORDER_NATIVE) return 0;
  av_channel_layout_uninit(out);
  if (channels >= 64) return AVERROR(EINVAL);
  return av_channel_layout_from_mask(out, (std::uint64_t{1} << channels) - 1);
}

// ADTS sampling-frequency index, or -1.
int AdtsRateIndex(int rate) {
  static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000, 7350};
  for (int i = 0; i < 13; ++i)
    if (kRates[i] == rate) return i;
  return -1;
}

// The program logs nothing: libav's messages are silenced once, the first time an encoder
// opens; every failure comes back as an HRESULT instead.
std::once_flag g_quietLog;

}  // namespace

struct CEncoderCore::Impl {
  // Settings fixed at Open.
  CodecKind kind = CodecKind::Pcm;
  PcmFormat input;
  int formatBlockAlign = 0;
  int outRate = 0;
  int channels = 0;
  AVSampleFormat encFormat = AV_SAMPLE_FMT_NONE;
  AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;  // what the converter (or the copy) reads
  int frameSamples = 0;                          // samples per encoder frame we send
  int adtsRateIndex = -1;

  CodecContextPtr ctx;
  SwrPtr swr;  // null when the input already is the encoder's format
  FramePtr frame;    // the frame being filled, reused
  FramePtr staging;  // converter output, reused
  PacketPtr packet;  // reused
  std::vector<std::int32_t> widened;  // 24-bit input as 32-bit, reused
  std::vector<BYTE> carry;            // a partial input frame between writes
  std::vector<BYTE> output;
  std::vector<std::size_t> packetEnds;  // of the packets in output

  // Progress.
  std::size_t lastPacketAt = 0;  // offset of the last packet in output
  bool lastPacketInOutput = false;
  BYTE mpegHeader[4] = {};        // the last MP2/MP3 frame header seen
  bool haveMpegHeader = false;
  int fill = 0;                // samples in frame
  long long samplesSent = 0;   // samples handed to the encoder (pts)
  long long consumed = 0;      // source frames at the output rate
  bool finished = false;
  EncoderInfo info;
  PacketStats stats;

  HRESULT Open(const PcmFormat& in, const CodecDescriptor& codec, const FormatDescriptor& format);
  HRESULT Write(const BYTE* data, std::size_t size);
  HRESULT Finish(EndPadding padding);

  HRESULT ConvertFrames(const BYTE* data, int frames);
  HRESULT PushSamples(const uint8_t* const* planes, int offset, int count);
  HRESULT PushSilence(long long count);
  HRESULT FlushConverter();
  HRESULT SendFrame(int samples);
  HRESULT SendEnd();
  HRESULT Drain();
  HRESULT AppendPacket(const AVPacket& p);
  HRESULT MakeFrameWritable();
  HRESULT GrowStaging(int samples);
  void AppendBytes(const BYTE* p, std::size_t n) { output.insert(output.end(), p, p + n); }
};

HRESULT CEncoderCore::Impl::Open(const PcmFormat& in, const CodecDescriptor& codec,
                                 const FormatDescriptor& format) {
  if (in.channels < 1 || in.sampleRate < 1 || in.blockAlign < 1) return E_INVALIDARG;
  std::call_once(g_quietLog, [] { av_log_set_level(AV_LOG_QUIET); });
  const AVCodec* encoder = avcodec_find_encoder_by_name(format.settings.encoder);
  if (encoder == nullptr) return SFX_E_ENCODER_MISSING;

  kind = codec.kind;
  input = in;
  formatBlockAlign = format.wave.nBlockAlign;
  outRate = static_cast<int>(format.wave.nSamplesPerSec);
  channels = format.wave.nChannels;
  inFormat = SampleFormatOf(in.type);

  ctx.reset(avcodec_alloc_context3(encoder));
  if (!ctx) return E_OUTOFMEMORY;
  ctx->sample_rate = outRate;
  ctx->time_base = AVRational{1, outRate};
  av_channel_layout_default(&ctx->ch_layout, channels);
  // The encoder's own list, preferring the input's format so the converter can be skipped.
  encFormat = AV_SAMPLE_FMT_NONE;
  if (encoder->sample_fmts != nullptr) {
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (encFormat == AV_SAMPLE_FMT_NONE) encFormat = *f;
      if (*f == inFormat && in.type != PcmSampleType::S24) encFormat = *f;
    }
  }
  if (encFormat == AV_SAMPLE_FMT_NONE) return SFX_E_ENCODER_OPEN;
  ctx->sample_fmt = encFormat;
  // Explicitly 0 for the codecs that take no bit rate: the context's default (200 kb/s, or
  // the encoder's own) is not theirs to have.
  ctx->bit_rate = format.settings.bitRate;
  if (format.settings.strict != kStrictDefault) ctx->strict_std_compliance = format.settings.strict;

  AVDictionary* options = nullptr;
  int opened = 0;
  if (format.settings.blockSize > 0) opened = av_dict_set_int(&options, "block_size", format.settings.blockSize, 0);
  if (opened >= 0 && codec.options != nullptr) opened = av_dict_parse_string(&options, codec.options, "=", ":", 0);
  if (opened >= 0) opened = avcodec_open2(ctx.get(), encoder, &options);
  const int notTaken = av_dict_count(options);
  av_dict_free(&options);
  if (opened < 0) return opened == AVERROR(ENOMEM) ? E_OUTOFMEMORY : SFX_E_ENCODER_OPEN;
  if (notTaken != 0) return SFX_E_ENCODER_OPEN;  // a setting the encoder does not know

  // In WAV the block size is the only packet boundary: it must be what the encoder makes.
  const bool blockCodec = kind == CodecKind::ImaAdpcm || kind == CodecKind::MsAdpcm || kind == CodecKind::Wma1 ||
                          kind == CodecKind::Wma2 || kind == CodecKind::Gsm;
  if (blockCodec && ctx->block_align != formatBlockAlign) return SFX_E_ENCODER_OPEN;
  if (kind == CodecKind::Aac) {
    adtsRateIndex = AdtsRateIndex(outRate);
    if (adtsRateIndex < 0 || channels > 7) return SFX_E_ENCODER_OPEN;
  }

  const bool variable = (encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  frameSamples = (ctx->frame_size > 0 && !variable) ? ctx->frame_size : kPcmFrameSamples;
  info.frameSize = ctx->frame_size;
  info.blockAlign = ctx->block_align;
  info.initialPadding = ctx->initial_padding;
  info.frameSamples = frameSamples;
  if (!PackedTypeOf(encFormat, &info.sampleType)) return SFX_E_ENCODER_OPEN;

  // The converter, unless the input already is exactly what the encoder takes.
  ScopedLayout inLayout;
  if (LayoutFor(in.channels, in.channelMask, &inLayout.layout) < 0) return SFX_E_RESAMPLER_FAILED;
  const bool matches = inFormat == encFormat && in.type != PcmSampleType::S24 && in.sampleRate == outRate &&
                       av_channel_layout_compare(&inLayout.layout, &ctx->ch_layout) == 0;
  if (!matches) {
    SwrContext* s = nullptr;
    if (swr_alloc_set_opts2(&s, &ctx->ch_layout, encFormat, outRate, &inLayout.layout, inFormat, in.sampleRate, 0,
                            nullptr) < 0) {
      swr_free(&s);
      return SFX_E_RESAMPLER_FAILED;
    }
    swr.reset(s);
    if (swr_init(swr.get()) < 0) return SFX_E_RESAMPLER_FAILED;
  }
  info.resampling = !matches;

  frame.reset(av_frame_alloc());
  staging.reset(av_frame_alloc());
  packet.reset(av_packet_alloc());
  if (!frame || !staging || !packet) return E_OUTOFMEMORY;
  frame->format = encFormat;
  frame->sample_rate = outRate;
  frame->nb_samples = frameSamples;
  if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0) return E_OUTOFMEMORY;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return E_OUTOFMEMORY;
  // Room for a whole chunk at the highest ratio, plus the filter's tail.
  if (swr && FAILED(GrowStaging(swr_get_out_samples(swr.get(), kChunkFrames) + 256))) return E_OUTOFMEMORY;
  if (in.type == PcmSampleType::S24) widened.resize(static_cast<std::size_t>(kChunkFrames) * in.channels);
  carry.reserve(static_cast<std::size_t>(in.blockAlign));
  output.reserve(1 << 16);
  return S_OK;
}

HRESULT CEncoderCore::Impl::MakeFrameWritable() {
  // The encoder may still hold a reference to the last frame's buffer; then this gives us a
  // fresh one instead of overwriting what it has not read.
  return av_frame_make_writable(frame.get()) < 0 ? E_OUTOFMEMORY : S_OK;
}

HRESULT CEncoderCore::Impl::GrowStaging(int samples) {
  if (staging->nb_samples >= samples) return S_OK;
  av_frame_unref(staging.get());
  staging->format = encFormat;
  staging->sample_rate = outRate;
  staging->nb_samples = samples;
  if (av_channel_layout_copy(&staging->ch_layout, &ctx->ch_layout) < 0) return E_OUTOFMEMORY;
  return av_frame_get_buffer(staging.get(), 0) < 0 ? E_OUTOFMEMORY : S_OK;
}

HRESULT CEncoderCore::Impl::AppendPacket(const AVPacket& p) {
  if (p.size <= 0) return S_OK;
  const std::size_t size = static_cast<std::size_t>(p.size);
  lastPacketAt = output.size();
  lastPacketInOutput = true;
  if ((kind == CodecKind::Mp3 || kind == CodecKind::Mp2) && size >= 4) {
    std::memcpy(mpegHeader, p.data, 4);
    haveMpegHeader = true;
  }
  if (kind == CodecKind::Aac) {
    // ADTS: MPEG-4, no CRC, profile LC, frame length with the header, buffer fullness 0x7FF.
    const std::size_t length = size + 7;
    if (length > 0x1FFF) return SFX_E_ENCODER_FAILED;
    const BYTE header[7] = {
        0xFF,
        0xF1,
        static_cast<BYTE>((1 << 6) | (adtsRateIndex << 2) | ((channels >> 2) & 1)),
        static_cast<BYTE>(((channels & 3) << 6) | (length >> 11)),
        static_cast<BYTE>((length >> 3) & 0xFF),
        static_cast<BYTE>(((length & 7) << 5) | 0x1F),
        0xFC,
    };
    AppendBytes(header, sizeof header);
  }
  AppendBytes(p.data, size);
  packetEnds.push_back(output.size());
  const long long n = p.size;
  stats.minBytes = stats.packets == 0 ? n : std::min(stats.minBytes, n);
  stats.maxBytes = std::max(stats.maxBytes, n);
  ++stats.packets;
  return S_OK;
}

HRESULT CEncoderCore::Impl::Drain() {
  for (;;) {
    const int r = avcodec_receive_packet(ctx.get(), packet.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
    if (r < 0) return HResultFromAvError(r);
    const HRESULT hr = AppendPacket(*packet);
    av_packet_unref(packet.get());
    if (FAILED(hr)) return hr;
  }
}

HRESULT CEncoderCore::Impl::SendFrame(int samples) {
  frame->nb_samples = samples;
  frame->pts = samplesSent;
  const int r = avcodec_send_frame(ctx.get(), frame.get());
  frame->nb_samples = frameSamples;
  if (r < 0) return HResultFromAvError(r);
  samplesSent += samples;
  fill = 0;
  return Drain();
}

HRESULT CEncoderCore::Impl::SendEnd() {
  const int r = avcodec_send_frame(ctx.get(), nullptr);
  if (r < 0 && r != AVERROR_EOF) return HResultFromAvError(r);
  return Drain();
}

HRESULT CEncoderCore::Impl::PushSamples(const uint8_t* const* planes, int offset, int count) {
  while (count > 0) {
    if (fill == 0) {
      const HRESULT hr = MakeFrameWritable();
      if (FAILED(hr)) return hr;
    }
    const int n = std::min(count, frameSamples - fill);
    av_samples_copy(frame->data, const_cast<uint8_t* const*>(planes), fill, offset, n, channels, encFormat);
    fill += n;
    offset += n;
    count -= n;
    if (fill == frameSamples) {
      const HRESULT hr = SendFrame(frameSamples);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CEncoderCore::Impl::PushSilence(long long count) {
  while (count > 0) {
    if (fill == 0) {
      const HRESULT hr = MakeFrameWritable();
      if (FAILED(hr)) return hr;
    }
    const int n = static_cast<int>(std::min<long long>(count, frameSamples - fill));
    av_samples_set_silence(frame->data, fill, n, channels, encFormat);
    fill += n;
    count -= n;
    if (fill == frameSamples) {
      const HRESULT hr = SendFrame(frameSamples);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CEncoderCore::Impl::ConvertFrames(const BYTE* data, int frames) {
  const uint8_t* in = data;
  if (input.type == PcmSampleType::S24) {
    // Packed 24-bit has no libswresample format: widen to the top of 32 bits.
    const std::size_t n = static_cast<std::size_t>(frames) * input.channels;
    for (std::size_t i = 0; i < n; ++i) {
      const BYTE* s = data + 3 * i;
      widened[i] = static_cast<std::int32_t>((std::uint32_t(s[0]) << 8) | (std::uint32_t(s[1]) << 16) |
                                             (std::uint32_t(s[2]) << 24));
    }
    in = reinterpret_cast<const uint8_t*>(widened.data());
  }
  if (!swr) {
    const uint8_t* planes[1] = {in};
    consumed += frames;
    return PushSamples(planes, 0, frames);
  }
  // Only grows when the converter holds back more than a chunk's worth (it should not).
  const HRESULT grown = GrowStaging(swr_get_out_samples(swr.get(), frames));
  if (FAILED(grown)) return grown;
  const uint8_t* inPlanes[1] = {in};
  const int got = swr_convert(swr.get(), staging->data, staging->nb_samples, inPlanes, frames);
  if (got < 0) return SFX_E_RESAMPLER_FAILED;
  consumed += got;
  return PushSamples(staging->data, 0, got);
}

HRESULT CEncoderCore::Impl::FlushConverter() {
  if (!swr) return S_OK;
  for (;;) {
    const int got = swr_convert(swr.get(), staging->data, staging->nb_samples, nullptr, 0);
    if (got < 0) return SFX_E_RESAMPLER_FAILED;
    if (got == 0) return S_OK;
    consumed += got;
    const HRESULT hr = PushSamples(staging->data, 0, got);
    if (FAILED(hr)) return hr;
  }
}

HRESULT CEncoderCore::Impl::Write(const BYTE* data, std::size_t size) {
  if (!ctx || finished) return E_UNEXPECTED;
  if (size == 0) return S_OK;
  if (data == nullptr) return E_POINTER;
  const std::size_t align = static_cast<std::size_t>(input.blockAlign);
  // Complete a frame left over from the last write.
  if (!carry.empty()) {
    const std::size_t take = std::min(size, align - carry.size());
    carry.insert(carry.end(), data, data + take);
    data += take;
    size -= take;
    if (carry.size() < align) return S_OK;
    const HRESULT hr = ConvertFrames(carry.data(), 1);
    carry.clear();
    if (FAILED(hr)) return hr;
  }
  std::size_t frames = size / align;
  while (frames > 0) {
    const int n = static_cast<int>(std::min<std::size_t>(frames, kChunkFrames));
    const HRESULT hr = ConvertFrames(data, n);
    if (FAILED(hr)) return hr;
    data += static_cast<std::size_t>(n) * align;
    size -= static_cast<std::size_t>(n) * align;
    frames -= static_cast<std::size_t>(n);
  }
  carry.assign(data, data + size);
  return S_OK;
}

HRESULT CEncoderCore::Impl::Finish(EndPadding padding) {
  if (!ctx || finished) return E_UNEXPECTED;
  finished = true;
  carry.clear();  // a partial last frame is not audio
  HRESULT hr = FlushConverter();
  if (FAILED(hr)) return hr;

  // WMA keeps the last frame back until more input comes: give it a frame of silence.
  if (kind == CodecKind::Wma1 || kind == CodecKind::Wma2) {
    hr = PushSilence(frameSamples);
    if (FAILED(hr)) return hr;
  }
  // Odd-sized blocks: an even block count keeps the data chunk even.
  const bool oddBlocks = (kind == CodecKind::Gsm || kind == CodecKind::Wma1 || kind == CodecKind::Wma2) &&
                         formatBlockAlign % 2 == 1;
  if (oddBlocks) {
    const long long total = samplesSent + fill;
    const long long blocks = (total + frameSamples - 1) / frameSamples;
    if (blocks % 2 == 1) {
      const long long toBoundary = (frameSamples - total % frameSamples) % frameSamples;
      hr = PushSilence(toBoundary + frameSamples);
      if (FAILED(hr)) return hr;
    }
  }
  if (fill > 0) {
    // libavcodec pads a short last frame itself for encoders that need whole frames.
    hr = SendFrame(fill);
    if (FAILED(hr)) return hr;
  }
  hr = SendEnd();
  if (FAILED(hr)) return hr;

  const long long bytes = stats.totalBytes + static_cast<long long>(output.size());
  if (padding == EndPadding::Even && bytes % 2 == 1) {
    const std::optional<std::size_t> last = lastPacketInOutput ? std::optional(lastPacketAt) : std::nullopt;
    AppendEvenPadding(kind, &output, last, haveMpegHeader ? mpegHeader : nullptr);
  }
  return S_OK;
}

CEncoderCore::CEncoderCore() = default;
CEncoderCore::~CEncoderCore() = default;

HRESULT CEncoderCore::Open(const PcmFormat& input, const CodecDescriptor& codec, const FormatDescriptor& format) {
  Close();
  try {
    auto impl = std::make_unique<Impl>();
    const HRESULT hr = impl->Open(input, codec, format);
    if (FAILED(hr)) return hr;
    impl_ = std::move(impl);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

bool CEncoderCore::IsOpen() const { return impl_ != nullptr; }
void CEncoderCore::Close() { impl_.reset(); }

HRESULT CEncoderCore::Write(const BYTE* data, std::size_t size) {
  if (!impl_) return E_UNEXPECTED;
  try {
    return impl_->Write(data, size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CEncoderCore::Finish(EndPadding padding) {
  if (!impl_) return E_UNEXPECTED;
  try {
    return impl_->Finish(padding);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::span<const BYTE> CEncoderCore::Output() const {
  if (!impl_) return {};
  return impl_->output;
}

std::span<const std::size_t> CEncoderCore::PacketEnds() const {
  if (!impl_) return {};
  return impl_->packetEnds;
}

void CEncoderCore::ConsumeOutput() {
  if (!impl_) return;
  impl_->lastPacketInOutput = false;
  impl_->packetEnds.clear();
  impl_->stats.totalBytes += static_cast<long long>(impl_->output.size());
  impl_->output.clear();
}

long long CEncoderCore::FramesConsumed() const { return impl_ ? impl_->consumed : 0; }

CEncoderCore::EncoderInfo CEncoderCore::Info() const { return impl_ ? impl_->info : EncoderInfo{}; }

CEncoderCore::PacketStats CEncoderCore::Stats() const {
  if (!impl_) return {};
  PacketStats s = impl_->stats;
  s.totalBytes += static_cast<long long>(impl_->output.size());
  return s;
}
