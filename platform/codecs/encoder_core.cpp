#include "codecs/encoder_core.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include "com/com_boundary.h"
#include "codecs/adts_header.h"
#include "av/error.h"
#include "av/holders.h"
#include "av/log.h"
#include "codecs/sample_converter.h"
#include "codecs/stream_padding.h"
#include "dshow/errors.h"

namespace {

using av::CodecContextPtr;
using av::FramePtr;
using av::PacketPtr;

// Frames per encoder call for encoders without a frame size (PCM, G.711).
constexpr int kPcmFrameSamples = 4096;

// The interleaved sample type of an encoder's sample format (planar or not).
bool PackedTypeOf(AVSampleFormat f, PcmSampleType* out) {
  // Planar formats are folded onto their packed twin first, so FLTP and FLT both give F32. On
  // false, *out is left unset.
  switch (av_get_packed_sample_fmt(f)) {
    case AV_SAMPLE_FMT_U8: *out = PcmSampleType::U8; return true;
    case AV_SAMPLE_FMT_S16: *out = PcmSampleType::S16; return true;
    case AV_SAMPLE_FMT_S32: *out = PcmSampleType::S32; return true;
    case AV_SAMPLE_FMT_FLT: *out = PcmSampleType::F32; return true;
    case AV_SAMPLE_FMT_DBL: *out = PcmSampleType::F64; return true;
    default: return false;
  }
}

// lambda 0: the encoder as its settings open it. Otherwise global_quality holds it during the
// open only: libavcodec's aac encoder takes global_quality at open as its rate control's first
// lambda (120 when unset) and, on every frame, as the scale of its psychoacoustic model's bit
// target (which must stay the default one, or lambda settles elsewhere), so cleared once open
// it is the default encoder with its lambda already near where it settles.
int OpenEncoder(AVCodecContext* ctx, const AVCodec* encoder, AVDictionary** options, int lambda) {
  if (lambda <= 0) return avcodec_open2(ctx, encoder, options);
  ctx->global_quality = lambda;
  const int opened = avcodec_open2(ctx, encoder, options);
  ctx->global_quality = 0;
  return opened;
}

}  // namespace

struct EncoderCore::Impl {
  // Settings fixed at Open.
  CodecFraming framing;
  PcmFormat input;
  int formatBlockAlign = 0;
  int outRate = 0;
  int channels = 0;
  AVSampleFormat encFormat = AV_SAMPLE_FMT_NONE;
  int frameSamples = 0;  // samples per encoder frame we send
  // Stays -1 unless the framing is ADTS; AppendPacket reads it only in that case.
  int adtsRateIndex = -1;

  CodecContextPtr ctx;
  SampleConverter converter;
  SampleConverter::Sink toFrames;  // PushSamples
  FramePtr frame;                  // the frame being filled, reused
  PacketPtr packet;                // reused
  std::vector<BYTE> output;
  std::vector<std::size_t> packetEnds;  // of the packets in output

  // Progress.
  std::size_t lastPacketAt = 0;  // offset of the last packet in output
  // Cleared by ConsumeOutput, because lastPacketAt would then point at bytes that are gone.
  bool lastPacketInOutput = false;
  // A copy, not an offset, so that Finish can still build a silent frame after the packet itself
  // has been consumed.
  BYTE mpegHeader[4] = {};  // the last MP2/MP3 frame header seen
  bool haveMpegHeader = false;
  // Below frameSamples whenever PushSamples returns S_OK, since a full frame is sent at once.
  int fill = 0;               // samples in frame
  // Leaves out the samples still in frame: the stream so far is samplesSent + fill, added silence
  // included.
  long long samplesSent = 0;  // samples handed to the encoder (pts)
  bool finished = false;
  EncoderInfo info;
  // totalBytes in here covers consumed output only; Stats() adds what is still in output.
  PacketStats stats;

  [[nodiscard]] HRESULT Open(const PcmFormat& in, const CodecDescriptor& codec, const FormatDescriptor& format,
                             Start start);
  [[nodiscard]] HRESULT Write(const BYTE* data, std::size_t size);
  [[nodiscard]] HRESULT Finish(EndPadding padding, long long framesBefore);

  [[nodiscard]] HRESULT PushSamples(const BYTE* const* planes, long long count);
  [[nodiscard]] HRESULT SendFrame(int samples);
  [[nodiscard]] HRESULT SendEnd();
  [[nodiscard]] HRESULT Drain();
  [[nodiscard]] HRESULT AppendPacket(const AVPacket& p);
  [[nodiscard]] HRESULT MakeFrameWritable();
  void AppendBytes(const BYTE* p, std::size_t n) { output.insert(output.end(), p, p + n); }
};

HRESULT EncoderCore::Impl::Open(const PcmFormat& in, const CodecDescriptor& codec, const FormatDescriptor& format,
                                Start start) {
  if (in.channels < 1 || in.sampleRate < 1 || in.blockAlign < 1) return E_INVALIDARG;
  av::QuietLogging();
  const AVCodec* encoder = avcodec_find_encoder_by_name(format.settings.encoder);
  if (encoder == nullptr) return SFX_E_ENCODER_MISSING;

  framing = codec.framing;
  input = in;
  formatBlockAlign = format.wave.nBlockAlign;
  outRate = static_cast<int>(format.wave.nSamplesPerSec);
  channels = format.wave.nChannels;

  ctx.reset(avcodec_alloc_context3(encoder));
  if (!ctx) return E_OUTOFMEMORY;
  ctx->sample_rate = outRate;
  ctx->time_base = AVRational{1, outRate};
  av_channel_layout_default(&ctx->ch_layout, channels);
  // The encoder's own list, preferring the input's format so the converter can be skipped.
  encFormat = AV_SAMPLE_FMT_NONE;
  if (encoder->sample_fmts != nullptr) {
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
      PcmSampleType type;
      if (encFormat == AV_SAMPLE_FMT_NONE) encFormat = *f;
      if (!av_sample_fmt_is_planar(*f) && PackedTypeOf(*f, &type) && type == in.type) encFormat = *f;
    }
  }
  if (encFormat == AV_SAMPLE_FMT_NONE) return SFX_E_ENCODER_OPEN;
  ctx->sample_fmt = encFormat;
  // Explicitly 0 for the codecs that take no bit rate: the context's default (200 kb/s, or
  // the encoder's own) is not theirs to have.
  ctx->bit_rate = format.settings.bitRate;
  if (format.settings.strict != kStrictDefault) ctx->strict_std_compliance = format.settings.strict;

  av::ScopedDictionary options;
  int opened = 0;
  if (format.settings.blockSize > 0) opened = av_dict_set_int(&options.dict, "block_size", format.settings.blockSize, 0);
  if (opened >= 0 && codec.options != nullptr) opened = av_dict_parse_string(&options.dict, codec.options, "=", ":", 0);
  const int lambda = start == Start::MidStream ? format.settings.settledLambda : 0;
  if (opened >= 0) opened = OpenEncoder(ctx.get(), encoder, &options.dict, lambda);
  const int notTaken = av_dict_count(options.dict);
  if (opened < 0) return HResultFromAvError(opened, SFX_E_ENCODER_OPEN);
  if (notTaken != 0) return SFX_E_ENCODER_OPEN;  // a setting the encoder does not know

  // In WAV the block size is the only packet boundary: it must be what the encoder makes.
  if (framing.fixedBlocks && ctx->block_align != formatBlockAlign) return SFX_E_ENCODER_OPEN;
  if (framing.adts) {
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

  const SampleLayout encoderInput{channels, outRate, info.sampleType, av_sample_fmt_is_planar(encFormat) != 0};
  const HRESULT converting = converter.Open(in, encoderInput);
  if (FAILED(converting)) return converting;
  info.resampling = converter.Converts();
  toFrames = [this](const BYTE* const* planes, int count) { return PushSamples(planes, count); };

  frame.reset(av_frame_alloc());
  packet.reset(av_packet_alloc());
  if (!frame || !packet) return E_OUTOFMEMORY;
  frame->format = encFormat;
  frame->sample_rate = outRate;
  frame->nb_samples = frameSamples;
  if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0) return E_OUTOFMEMORY;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return E_OUTOFMEMORY;
  output.reserve(1 << 16);
  return S_OK;
}

HRESULT EncoderCore::Impl::MakeFrameWritable() {
  // The encoder may still hold a reference to the last frame's buffer; then this gives us a
  // fresh one instead of overwriting what it has not read.
  return av_frame_make_writable(frame.get()) < 0 ? E_OUTOFMEMORY : S_OK;
}

HRESULT EncoderCore::Impl::AppendPacket(const AVPacket& p) {
  if (p.size <= 0) return S_OK;
  const std::size_t size = static_cast<std::size_t>(p.size);
  lastPacketAt = output.size();
  lastPacketInOutput = true;
  if (framing.evenEnd == EvenEnd::SilentMpegFrame && size >= 4) {
    std::memcpy(mpegHeader, p.data, 4);
    haveMpegHeader = true;
  }
  if (framing.adts) {
    const std::size_t length = size + kAdtsHeaderBytes;
    if (length > kMaxAdtsFrameLength) return SFX_E_ENCODER_FAILED;
    BYTE header[kAdtsHeaderBytes];
    WriteAdtsHeader(adtsRateIndex, channels, length, header);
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

HRESULT EncoderCore::Impl::Drain() {
  for (;;) {
    const int r = avcodec_receive_packet(ctx.get(), packet.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
    if (r < 0) return HResultFromAvError(r);
    const HRESULT hr = AppendPacket(*packet);
    av_packet_unref(packet.get());
    if (FAILED(hr)) return hr;
  }
}

HRESULT EncoderCore::Impl::SendFrame(int samples) {
  frame->nb_samples = samples;
  frame->pts = samplesSent;
  const int r = avcodec_send_frame(ctx.get(), frame.get());
  frame->nb_samples = frameSamples;
  if (r < 0) return HResultFromAvError(r);
  samplesSent += samples;
  fill = 0;
  return Drain();
}

HRESULT EncoderCore::Impl::SendEnd() {
  const int r = avcodec_send_frame(ctx.get(), nullptr);
  if (r < 0 && r != AVERROR_EOF) return HResultFromAvError(r);
  return Drain();
}

// planes null: silence.
HRESULT EncoderCore::Impl::PushSamples(const BYTE* const* planes, long long count) {
  int offset = 0;
  while (count > 0) {
    if (fill == 0) {
      const HRESULT hr = MakeFrameWritable();
      if (FAILED(hr)) return hr;
    }
    const int n = static_cast<int>(std::min<long long>(count, frameSamples - fill));
    if (planes == nullptr)
      av_samples_set_silence(frame->extended_data, fill, n, channels, encFormat);
    else
      av_samples_copy(frame->extended_data, const_cast<uint8_t* const*>(planes), fill, offset, n, channels, encFormat);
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

HRESULT EncoderCore::Impl::Write(const BYTE* data, std::size_t size) {
  if (!ctx || finished) return E_UNEXPECTED;
  return converter.Write(data, size, toFrames);
}

HRESULT EncoderCore::Impl::Finish(EndPadding padding, long long framesBefore) {
  if (!ctx || finished) return E_UNEXPECTED;
  finished = true;
  HRESULT hr = converter.Flush(toFrames);
  if (FAILED(hr)) return hr;

  if (framing.tailSilence > 0) {
    hr = PushSamples(nullptr, framing.tailSilence);
    if (FAILED(hr)) return hr;
  }
  // The encoder keeps its last frame back until more input comes: give it a frame of silence.
  if (framing.silentFrameAtEnd) {
    hr = PushSamples(nullptr, frameSamples);
    if (FAILED(hr)) return hr;
  }
  // Odd-sized blocks: an even block count keeps the data chunk even.
  const bool oddBlocks = framing.evenBlockCount && formatBlockAlign % 2 == 1;
  if (oddBlocks) {
    const long long total = samplesSent + fill;
    const long long blocks = framesBefore / frameSamples + (total + frameSamples - 1) / frameSamples;
    if (blocks % 2 == 1) {
      const long long toBoundary = (frameSamples - total % frameSamples) % frameSamples;
      hr = PushSamples(nullptr, toBoundary + frameSamples);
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
    AppendEvenPadding(framing, &output, last, haveMpegHeader ? mpegHeader : nullptr);
  }
  return S_OK;
}

EncoderCore::EncoderCore() = default;
EncoderCore::~EncoderCore() = default;

HRESULT EncoderCore::Open(const PcmFormat& input, const CodecDescriptor& codec, const FormatDescriptor& format,
                          Start start) {
  Close();
  return ComBoundary([&] {
    auto impl = std::make_unique<Impl>();
    const HRESULT hr = impl->Open(input, codec, format, start);
    if (FAILED(hr)) return hr;
    impl_ = std::move(impl);
    return S_OK;
  });
}

bool EncoderCore::IsOpen() const { return impl_ != nullptr; }
void EncoderCore::Close() { impl_.reset(); }

HRESULT EncoderCore::Write(const BYTE* data, std::size_t size) {
  if (!impl_) return E_UNEXPECTED;
  return ComBoundary([&] { return impl_->Write(data, size); });
}

HRESULT EncoderCore::Finish(EndPadding padding, long long framesBefore) {
  if (!impl_) return E_UNEXPECTED;
  return ComBoundary([&] { return impl_->Finish(padding, framesBefore); });
}

std::span<const BYTE> EncoderCore::Output() const {
  if (!impl_) return {};
  return impl_->output;
}

std::span<const std::size_t> EncoderCore::PacketEnds() const {
  if (!impl_) return {};
  return impl_->packetEnds;
}

void EncoderCore::ConsumeOutput() {
  if (!impl_) return;
  impl_->lastPacketInOutput = false;
  impl_->packetEnds.clear();
  impl_->stats.totalBytes += static_cast<long long>(impl_->output.size());
  impl_->output.clear();
}

long long EncoderCore::FramesConsumed() const { return impl_ ? impl_->converter.FramesOut() : 0; }

EncoderCore::EncoderInfo EncoderCore::Info() const { return impl_ ? impl_->info : EncoderInfo{}; }

EncoderCore::PacketStats EncoderCore::Stats() const {
  if (!impl_) return {};
  PacketStats s = impl_->stats;
  s.totalBytes += static_cast<long long>(impl_->output.size());
  return s;
}
