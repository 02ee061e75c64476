#include "codecs/decoder_core.h"
#include "codecs/decoder_core_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "com/com_boundary.h"
#include "com/le_bytes.h"
#include "av/error.h"
#include "av/holders.h"
#include "av/layout.h"
#include "av/log.h"
#include "av/resampler.h"
#include "codecs/decoder_farm.h"
#include "codecs/decoder_trim.h"
#include "codecs/usable_cores.h"
#include "dshow/errors.h"

using namespace decoder_internal;

namespace {

// Damage that is given up on: this many packets in a row that fail before anything decoded,
// or at any point; and a stream of which more than half the packets failed.
constexpr long long kGiveUpBeforeFirstFrame = 32;
constexpr long long kGiveUpInARow = 256;
// The converter is run on at most this many output frames at a time, whatever the rate ratio.
constexpr int kConvertSliceFrames = 1 << 15;

AVSampleFormat SampleFormatOf(PcmSampleType t) {
  switch (t) {
    case PcmSampleType::U8: return AV_SAMPLE_FMT_U8;
    case PcmSampleType::S16: return AV_SAMPLE_FMT_S16;
    case PcmSampleType::S24:
    case PcmSampleType::S32: return AV_SAMPLE_FMT_S32;
    case PcmSampleType::F32: return AV_SAMPLE_FMT_FLT;
    case PcmSampleType::F64: return AV_SAMPLE_FMT_DBL;
  }
  return AV_SAMPLE_FMT_NONE;
}


// The PCM type that keeps what the decoder gives: float stays float, more than 16 bits stay 32.
PcmSampleType NaturalType(const AVCodecContext& ctx, const DecoderInput& in) {
  const int rawBits = ctx.bits_per_raw_sample > 0 ? ctx.bits_per_raw_sample : in.bitsPerRawSample;
  switch (av_get_packed_sample_fmt(ctx.sample_fmt)) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL: return PcmSampleType::F32;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64: return rawBits > 0 && rawBits <= 16 ? PcmSampleType::S16 : PcmSampleType::S32;
    case AV_SAMPLE_FMT_NONE: return rawBits > 16 ? PcmSampleType::S32 : PcmSampleType::S16;  // told by its first frame
    default: return PcmSampleType::S16;
  }
}

// Takes the frames waiting in the decoder, each handed to on(); frame is the scratch frame.
HRESULT ReceiveAll(AVCodecContext* ctx, AVFrame* frame, const PacketEventSink& on) {
  for (;;) {
    const int ret = avcodec_receive_frame(ctx, frame);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return S_OK;
    if (ret < 0) return on({PacketEvent::Kind::ReceiveFailed, ret, nullptr});
    const HRESULT hr = on({PacketEvent::Kind::Frame, 0, frame});
    av_frame_unref(frame);
    if (FAILED(hr)) return hr;
  }
}

}  // namespace

namespace decoder_internal {

HRESULT OpenContext(const DecoderInput& in, av::CodecContextPtr* out) {
  av::QuietLogging();
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(in.codecId));
  if (codec == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
  av::CodecContextPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) return E_OUTOFMEMORY;
  ctx->codec_tag = in.codecTag;
  ctx->sample_rate = in.sampleRate;
  if (av::ChannelLayout(in.channels, in.channelMask, &ctx->ch_layout) < 0) return VFW_E_TYPE_NOT_ACCEPTED;
  ctx->block_align = in.blockAlign;
  ctx->bits_per_coded_sample = in.bitsPerCodedSample;
  ctx->bits_per_raw_sample = in.bitsPerRawSample;
  ctx->bit_rate = in.bitRate;
  ctx->pkt_timebase = AVRational{1, 10'000'000};
  // The decoder's own start skip (Opus's pre-skip, WMA's first frames) is reported, not applied:
  // the core decides once, with what the container states, what to drop.
  ctx->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
  if (!in.extradata.empty()) {
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(in.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (ctx->extradata == nullptr) return E_OUTOFMEMORY;
    std::memcpy(ctx->extradata, in.extradata.data(), in.extradata.size());
    ctx->extradata_size = static_cast<int>(in.extradata.size());
  }
  const int ret = avcodec_open2(ctx.get(), codec, nullptr);
  if (ret < 0) return HResultFromAvError(ret, VFW_E_TYPE_NOT_ACCEPTED);
  *out = std::move(ctx);
  return S_OK;
}

// One packet into the decoder and what comes out of it; stops at the first failure of on().
HRESULT DecodePacket(AVCodecContext* ctx, const AVPacket* packet, AVFrame* frame, const PacketEventSink& on) {
  int ret = avcodec_send_packet(ctx, packet);
  if (ret == AVERROR(EAGAIN)) {
    // Frames still waiting: take them, then the packet goes in.
    const HRESULT hr = ReceiveAll(ctx, frame, on);
    if (FAILED(hr)) return hr;
    ret = avcodec_send_packet(ctx, packet);
  }
  const HRESULT hr = on({PacketEvent::Kind::Send, ret, nullptr});
  if (FAILED(hr)) return hr;
  return ReceiveAll(ctx, frame, on);
}

}  // namespace decoder_internal

HRESULT DecoderCore::Impl::Open(const DecoderInput& input, const PcmFormat& o, long long len, int workers) {
  in = input;
  out = o;
  out.blockAlign = out.channels * BytesPerSample(out.type);
  HRESULT hr = OpenContext(in, &ctx);
  if (FAILED(hr)) return hr;
  longFrames = in.packetized ? VorbisLongFrames(in) : 0;
  if (FarmsPackets(in)) {
    // A core for the stream's thread and its encoder's workers, a few for the decode.
    if (workers < 0) {
      const int cores = UsableCoreCount();
      // Below 8 the encoder fills them. Vorbis takes at most three: from 9 cores a third
      // thread took Ogg Vorbis to AC-3 from 0.23 s to 0.18 on 15 cores (0.19 on 12) and MP3
      // all cores no longer, a fourth gained nothing; each decoding thread costs about an
      // eighth more CPU (primers, frames kept for the replay).
      const int most = longFrames > 0 ? 3 : 4;
      workers = cores >= 8 ? std::min(most, cores / 3) : 0;
    }
    if (workers > 0) {
      hr = OpenFarm(workers);
      if (FAILED(hr)) return hr;
    }
  }
  if (!in.packetized) {
    parser.reset(av_parser_init(in.codecId));  // null: the codec has none, chunks are cut instead
  }
  packet.reset(av_packet_alloc());
  frame.reset(av_frame_alloc());
  if (!packet || !frame) return E_OUTOFMEMORY;
  if (av::ChannelLayout(out.channels, out.channelMask, &outLayout.layout) < 0) return E_INVALIDARG;
  trim = DecoderTrim({.skipStart = in.skipStart, .skipEnd = in.skipEnd, .length = len, .timed = in.packetized},
                     out.sampleRate);
  return S_OK;
}

HRESULT DecoderCore::Impl::CheckDamage() const {
  if (framesDecoded == 0 && badInARow >= kGiveUpBeforeFirstFrame) return Undecodable();
  if (badInARow >= kGiveUpInARow) return Undecodable();
  return S_OK;
}

HRESULT DecoderCore::Impl::Decode(const BYTE* data, std::size_t size, std::optional<LONGLONG> time,
                                  std::optional<LONGLONG> duration) {
  // Our own copy: decoders read a little past the end of a packet.
  av_packet_unref(packet.get());
  if (size > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return Undecodable();
  if (av_new_packet(packet.get(), static_cast<int>(size)) < 0) return E_OUTOFMEMORY;
  if (size > 0) std::memcpy(packet->data, data, size);
  packet->pts = time ? *time : AV_NOPTS_VALUE;
  return Decoded(size, duration,
                 [&](const PacketEventSink& on) { return DecodePacket(ctx.get(), packet.get(), frame.get(), on); });
}

HRESULT DecoderCore::Impl::DecodeTimed(std::size_t size, std::optional<SampleTime> time, const EventSource& events) {
  std::optional<LONGLONG> duration;
  if (time && time->stop > time->start) {
    // A second file joined on: the first one's end trim, held now, is cut here.
    DropTail(trim.OnPacketTimes(std::llround(static_cast<double>(time->start) * out.sampleRate / 1e7),
                                std::llround(static_cast<double>(time->stop) * out.sampleRate / 1e7), OutputFrames()));
    duration = time->stop - time->start;
  }
  return Decoded(size, duration, events);
}

HRESULT DecoderCore::Impl::OnEvent(const PacketEvent& e, bool* bad) {
  switch (e.kind) {
    case PacketEvent::Kind::Frame:
      ++framesDecoded;
      badInARow = 0;
      return e.frame->nb_samples > 0 ? Convert(*e.frame) : S_OK;
    case PacketEvent::Kind::Send:
      if (e.result >= 0 || e.result == AVERROR(EAGAIN)) return S_OK;
      break;
    case PacketEvent::Kind::ReceiveFailed: break;
  }
  // A packet the decoder refuses is concealed (Conceal) and the stream goes on; running out of
  // memory is no fault of the packet.
  const HRESULT refused = HResultFromAvError(e.result, S_FALSE);
  if (FAILED(refused)) return refused;
  *bad = true;
  return S_OK;
}

HRESULT DecoderCore::Impl::Decoded(std::size_t size, std::optional<LONGLONG> duration, const EventSource& events) {
  ++packets;
  const long long producedBefore = produced;
  bool bad = false;
  HRESULT hr = events([&](const PacketEvent& e) { return OnEvent(e, &bad); });
  if (FAILED(hr)) return hr;
  trim.OnPacketDecoded(produced - producedBefore);
  if (bad) {
    ++badPackets;
    ++badInARow;
    hr = CheckDamage();
    if (FAILED(hr)) return hr;
    return Conceal(size, duration, produced - producedBefore);
  }
  goodBytes += static_cast<long long>(size);
  producedByGood += produced - producedBefore;
  return S_OK;
}

// A packet that did not decode (or only in part) leaves silence of its length, as players
// play it, so that what follows keeps its time: the packet's duration when it has one, a frame
// for a parsed frame, else its bytes at the rate the good packets decoded at.
HRESULT DecoderCore::Impl::Conceal(std::size_t size, std::optional<LONGLONG> duration, long long got) {
  if (draining) return S_OK;
  long long expected = 0;
  if (duration && *duration > 0) {
    expected = std::llround(static_cast<double>(*duration) * out.sampleRate / 1e7);
  } else if (parser && ctx->frame_size > 0) {
    expected = ctx->frame_size;
  } else if (goodBytes > 0) {
    expected = static_cast<long long>(static_cast<double>(size) * static_cast<double>(producedByGood) /
                                      static_cast<double>(goodBytes));
  }
  // Never more than a few seconds for one packet, whatever its claims, and once packets have
  // decoded, no more than the largest of them gave: a header packet of a second file joined
  // on (Ogg's chained links) claims the time up to its first audio.
  long long most = 4LL * out.sampleRate;
  if (trim.LargestPacket() > 0) most = std::min(most, trim.LargestPacket());
  const long long missing = std::min<long long>(expected - got, most);
  if (missing <= 0) return S_OK;
  const std::size_t from = output.size();
  try {
    output.resize(from + static_cast<std::size_t>(missing) * static_cast<std::size_t>(out.blockAlign), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Keep(from);  // zero bytes are silence in every output type (16-bit, 32-bit, float)
  return S_OK;
}

HRESULT DecoderCore::Impl::EnsureConverter(const AVFrame& f) {
  av::ScopedLayout layout;
  if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f.ch_layout.nb_channels <= 0) {
    av_channel_layout_default(&layout.layout, f.ch_layout.nb_channels > 0 ? f.ch_layout.nb_channels : in.channels);
  } else if (av_channel_layout_copy(&layout.layout, &f.ch_layout) < 0) {
    return E_OUTOFMEMORY;
  }
  // A frame below the lowest rate converted (a stream whose frames say otherwise than its
  // header) would take the converter to thousands of times its size.
  if (layout.layout.nb_channels <= 0 || f.sample_rate < static_cast<int>(kMinWaveSampleRate)) return Undecodable();
  if (swr && swrFormat == f.format && swrRate == f.sample_rate &&
      av_channel_layout_compare(&swrLayout.layout, &layout.layout) == 0)
    return S_OK;
  if (swr) {
    // The stream changed its format: what the old converter holds comes out first.
    const HRESULT hr = RunConverter(nullptr, 0);
    if (FAILED(hr)) return hr;
  }
  if (av::MakeResampler(outLayout.layout, SampleFormatOf(out.type), out.sampleRate, layout.layout,
                        static_cast<AVSampleFormat>(f.format), f.sample_rate, &swr) < 0)
    return SFX_E_RESAMPLER_FAILED;
  swrFormat = f.format;
  swrRate = f.sample_rate;
  av_channel_layout_uninit(&swrLayout.layout);
  if (av_channel_layout_copy(&swrLayout.layout, &layout.layout) < 0) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT DecoderCore::Impl::Convert(const AVFrame& f) {
  if (!sawFirstFrame) {
    sawFirstFrame = true;
    // A stream whose first packets lie before time 0 (a priming the container states by its
    // time stamps): what lies before 0 is dropped, unless the stated delay already covers it.
    const int64_t pts = f.pts != AV_NOPTS_VALUE ? f.pts : f.best_effort_timestamp;
    if (in.packetized && pts != AV_NOPTS_VALUE && pts < 0) {
      trim.RaiseSkip(std::llround(static_cast<double>(-pts) * out.sampleRate / 1e7));
    }
    trim.RaiseSkip(DecoderSkip(f));
  }
  HRESULT hr = EnsureConverter(f);
  if (FAILED(hr)) return hr;
  return RunConverter(f.extended_data, f.nb_samples);
}

// Converts frames (or, with none, drains the converter) onto the end of output and keeps
// what the trims allow.
HRESULT DecoderCore::Impl::RunConverter(const uint8_t* const* planes, int frames) {
  if (!swr) return S_OK;
  if (planes == nullptr) {
    // Drain: slices until the converter holds nothing more.
    for (;;) {
      int got = 0;
      const HRESULT hr = ConvertSlice(nullptr, 0, &got);
      if (FAILED(hr) || got == 0) return hr;
    }
  }
  // Input slices small enough that no slice's output passes kConvertSliceFrames.
  const double ratio = static_cast<double>(out.sampleRate) / std::max(1, swrRate);
  const int slice = static_cast<int>(std::clamp(kConvertSliceFrames / std::max(ratio, 1.0), 1.0, 1e9));
  const int bytesPerSample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(swrFormat));
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(swrFormat)) != 0;
  const int channels = swrLayout.layout.nb_channels;
  std::vector<const uint8_t*> at(planar ? static_cast<std::size_t>(channels) : 1);
  for (int done = 0; done < frames;) {
    const int n = std::min(slice, frames - done);
    for (std::size_t c = 0; c < at.size(); ++c)
      at[c] = planes[c] + static_cast<std::size_t>(done) * static_cast<std::size_t>(bytesPerSample) *
                              (planar ? 1U : static_cast<std::size_t>(channels));
    int got = 0;
    const HRESULT hr = ConvertSlice(at.data(), n, &got);
    if (FAILED(hr)) return hr;
    done += n;
  }
  return S_OK;
}

// One swr_convert of at most kConvertSliceFrames output frames onto the end of output.
HRESULT DecoderCore::Impl::ConvertSlice(const uint8_t* const* planes, int frames, int* gotOut) {
  *gotOut = 0;
  const int wanted = swr_get_out_samples(swr.get(), frames);
  if (wanted < 0) return SFX_E_RESAMPLER_FAILED;
  const int room = std::min(wanted, kConvertSliceFrames);
  if (room == 0) return S_OK;
  const std::size_t from = output.size();
  try {
    output.resize(from + static_cast<std::size_t>(room) * static_cast<std::size_t>(out.blockAlign));
  } catch (const std::bad_alloc&) {
    output.resize(from);
    return E_OUTOFMEMORY;
  }
  uint8_t* dst = output.data() + from;
  const int got = swr_convert(swr.get(), &dst, room, const_cast<const uint8_t**>(planes), frames);
  if (got < 0) {
    output.resize(from);
    return SFX_E_RESAMPLER_FAILED;
  }
  output.resize(from + static_cast<std::size_t>(got) * static_cast<std::size_t>(out.blockAlign));
  produced += got;
  *gotOut = got;
  Keep(from);
  return S_OK;
}

// Trims the frames appended after from: the start still to skip, and anything past the length.
void DecoderCore::Impl::Keep(std::size_t from) {
  const auto ba = static_cast<std::size_t>(out.blockAlign);
  const DecoderTrim::Kept kept = trim.Keep(static_cast<long long>((output.size() - from) / ba));
  if (kept.dropFront > 0)
    output.erase(output.begin() + static_cast<std::ptrdiff_t>(from),
                 output.begin() + static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(kept.dropFront) * ba));
  output.resize(from + static_cast<std::size_t>(kept.keep) * ba);
}

// The start skip the decoder reports on its first frame (AV_CODEC_FLAG2_SKIP_MANUAL). WMA's
// decoder asks for two frames, while libavcodec's WMA encoder (and so every WMA file this
// program writes) primes one: one frame is dropped, so that nothing of the source is lost and
// at most one frame of priming stays in a file of another encoder.
long long DecoderCore::Impl::DecoderSkip(const AVFrame& f) const {
  const AVFrameSideData* side = av_frame_get_side_data(&f, AV_FRAME_DATA_SKIP_SAMPLES);
  if (side == nullptr || side->size < 4) return 0;
  const std::uint32_t n = le::Read32(side->data);
  const bool wma = in.codecId == AV_CODEC_ID_WMAV1 || in.codecId == AV_CODEC_ID_WMAV2;
  const std::uint32_t skip = wma ? n / 2 : n;
  return std::llround(static_cast<double>(skip) * out.sampleRate / std::max(1, f.sample_rate));
}

HRESULT DecoderCore::Impl::Write(const BYTE* data, std::size_t size, std::optional<SampleTime> time) {
  bytesIn += static_cast<long long>(size);
  if (in.packetized) {
    if (farm) return FarmWrite(data, size, time);
    if (size > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return Undecodable();
    av_packet_unref(packet.get());
    if (av_new_packet(packet.get(), static_cast<int>(size)) < 0) return E_OUTOFMEMORY;
    if (size > 0) std::memcpy(packet->data, data, size);
    packet->pts = time ? time->start : AV_NOPTS_VALUE;
    return DecodeTimed(size, time,
                       [&](const PacketEventSink& on) { return DecodePacket(ctx.get(), packet.get(), frame.get(), on); });
  }
  if (parser) {
    while (size > 0) {
      uint8_t* pd = nullptr;
      int ps = 0;
      const int chunk = static_cast<int>(std::min<std::size_t>(size, INT32_MAX / 2));
      const int used =
          av_parser_parse2(parser.get(), ctx.get(), &pd, &ps, data, chunk, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0) return Undecodable();
      data += used;
      size -= static_cast<std::size_t>(used);
      if (ps > 0) {
        const HRESULT hr = Decode(pd, static_cast<std::size_t>(ps), std::nullopt);
        if (FAILED(hr)) return hr;
      }
      if (used == 0 && ps == 0) break;
    }
    return S_OK;
  }
  try {
    pending.insert(pending.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const std::size_t chunk = ChunkBytes();
  std::size_t at = 0;
  HRESULT hr = S_OK;
  while (SUCCEEDED(hr) && pending.size() - at >= chunk) {
    hr = Decode(pending.data() + at, chunk, std::nullopt);
    at += chunk;
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  return hr;
}

HRESULT DecoderCore::Impl::Finish() {
  HRESULT hr = S_OK;
  if (farm) {
    // The packets written before the end, as they would have gone without the farm.
    hr = SubmitBatch();
    if (SUCCEEDED(hr)) hr = ReplayBatches(0);
    if (FAILED(hr)) return hr;
  }
  draining = true;
  if (parser) {
    // The parser holds the last frames until it knows the stream ended (FLAC's holds several):
    // it is drained until it gives nothing more.
    while (SUCCEEDED(hr)) {
      uint8_t* pd = nullptr;
      int ps = 0;
      av_parser_parse2(parser.get(), ctx.get(), &pd, &ps, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (ps <= 0) break;
      hr = Decode(pd, static_cast<std::size_t>(ps), std::nullopt);
    }
  } else if (!pending.empty()) {
    hr = Decode(pending.data(), pending.size(), std::nullopt);
    pending.clear();
  }
  if (FAILED(hr)) return hr;
  // Drain the decoder, then the converter.
  if (avcodec_send_packet(ctx.get(), nullptr) == 0) {
    bool bad = false;
    hr = ReceiveAll(ctx.get(), frame.get(), [&](const PacketEvent& e) { return OnEvent(e, &bad); });
    if (FAILED(hr)) return hr;
  }
  hr = RunConverter(nullptr, 0);
  if (FAILED(hr)) return hr;
  // Nothing decoded from something (not even a frame found in it), or mostly damage: not a
  // stream to call complete.
  if (bytesIn > 0 && (framesDecoded == 0 || badPackets * 2 > packets)) return Undecodable();
  DropTail(trim.Finish(OutputFrames()));
  finished = true;
  return S_OK;
}

// --- the class ---

DecoderCore::DecoderCore() = default;
DecoderCore::~DecoderCore() = default;

HRESULT DecoderCore::Probe(const DecoderInput& in, DecoderOutput* out) {
  if (out == nullptr) return E_POINTER;
  return ComBoundary([&] {
    av::CodecContextPtr ctx;
    const HRESULT hr = OpenContext(in, &ctx);
    if (FAILED(hr)) return hr;
    PcmFormat f;
    f.channels = ctx->ch_layout.nb_channels > 0 ? ctx->ch_layout.nb_channels : in.channels;
    f.sampleRate = ctx->sample_rate > 0 ? ctx->sample_rate : in.sampleRate;
    if (f.sampleRate < static_cast<int>(kMinWaveSampleRate)) return SfxLowSampleRate(static_cast<WORD>(f.sampleRate));
    f.type = NaturalType(*ctx, in);
    f.blockAlign = f.channels * BytesPerSample(f.type);
    f.channelMask = ctx->ch_layout.order == AV_CHANNEL_ORDER_NATIVE && f.channels > 2 ? ctx->ch_layout.u.mask : 0;
    out->format = f;
    return S_OK;
  });
}

HRESULT DecoderCore::Open(const DecoderInput& in, const PcmFormat& output, long long length, int workers) {
  Close();
  return ComBoundary([&] {
    auto impl = std::make_unique<Impl>();
    const HRESULT hr = impl->Open(in, output, length, workers);
    if (FAILED(hr)) return hr;
    impl_ = std::move(impl);
    return S_OK;
  });
}

bool DecoderCore::IsOpen() const { return static_cast<bool>(impl_); }
void DecoderCore::Close() { impl_.reset(); }

HRESULT DecoderCore::Write(const BYTE* data, std::size_t size, std::optional<SampleTime> time) {
  if (!impl_ || impl_->finished) return E_UNEXPECTED;
  if (FAILED(impl_->failure)) return impl_->failure;
  try {
    const HRESULT hr = impl_->Write(data, size, time);
    if (FAILED(hr)) impl_->failure = hr;
    return hr;
  } catch (const std::bad_alloc&) {
    return impl_->failure = E_OUTOFMEMORY;
  }
}

HRESULT DecoderCore::Finish() {
  if (!impl_ || impl_->finished) return E_UNEXPECTED;
  if (FAILED(impl_->failure)) return impl_->failure;
  try {
    const HRESULT hr = impl_->Finish();
    if (FAILED(hr)) impl_->failure = hr;
    return hr;
  } catch (const std::bad_alloc&) {
    return impl_->failure = E_OUTOFMEMORY;
  }
}

std::span<const BYTE> DecoderCore::Output() const {
  if (!impl_) return {};
  return std::span<const BYTE>(impl_->output.data(), impl_->output.size() - impl_->HeldBytes());
}

void DecoderCore::ConsumeOutput() {
  if (!impl_) return;
  const std::size_t n = impl_->output.size() - impl_->HeldBytes();
  impl_->consumed += static_cast<long long>(n / static_cast<std::size_t>(impl_->out.blockAlign));
  impl_->output.erase(impl_->output.begin(), impl_->output.begin() + static_cast<std::ptrdiff_t>(n));
}

long long DecoderCore::ShortSlack() const { return impl_ ? 2 * impl_->trim.LargestPacket() + impl_->trim.Trimmed() : 0; }

long long DecoderCore::FramesOut() const {
  if (!impl_) return 0;
  return impl_->consumed + static_cast<long long>(Output().size() / static_cast<std::size_t>(impl_->out.blockAlign));
}
