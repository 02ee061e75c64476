#include "codecs/sample_converter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "com/com_boundary.h"
#include "com/le_bytes.h"
#include "av/holders.h"
#include "av/layout.h"
#include "av/log.h"
#include "av/resampler.h"
#include "dshow/errors.h"

namespace {

using av::FramePtr;
using av::ScopedLayout;
using av::SwrPtr;

// Frames of slack after each converted block (see Open).
constexpr int kBlockPaddingFrames = 64;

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

}  // namespace

struct SampleConverter::Impl {
  PcmFormat input;
  AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;  // what the resampler (or the sink) reads
  SwrPtr swr;                                    // null when the input already is the output
  FramePtr block;                                // the resampler's output, one block
  std::vector<BYTE> prepared;                    // one block of 24-bit input widened, or of float input made finite
  std::vector<BYTE> carry;                       // a partial input frame between writes
  long long framesOut = 0;

  [[nodiscard]] HRESULT Open(const PcmFormat& in, const SampleLayout& out);
  [[nodiscard]] HRESULT Write(const BYTE* data, std::size_t size, const Sink& sink);
  [[nodiscard]] HRESULT Flush(const Sink& sink);
  [[nodiscard]] HRESULT ConvertFrames(const BYTE* data, int frames, const Sink& sink);
  const BYTE* Prepare(const BYTE* data, int frames);
  [[nodiscard]] HRESULT Deliver(int got, const uint8_t** in, const Sink& sink);
};

HRESULT SampleConverter::Impl::Open(const PcmFormat& in, const SampleLayout& out) {
  if (in.channels < 1 || in.sampleRate < 1 || in.blockAlign < 1) return E_INVALIDARG;
  if (out.channels < 1 || out.sampleRate < 1 || out.type == PcmSampleType::S24) return E_INVALIDARG;
  if (in.channels > kMaxMixChannels) return SfxTooManyChannels(static_cast<WORD>(in.channels));
  av::QuietLogging();  // libswresample names what it cannot convert on the log
  input = in;
  inFormat = SampleFormatOf(in.type);
  const AVSampleFormat packed = SampleFormatOf(out.type);
  const AVSampleFormat outFormat = out.planar ? av_get_planar_sample_fmt(packed) : packed;

  ScopedLayout inLayout, outLayout;
  // libswresample converts between ordered layouts only: 64 channels or more are refused.
  if (av::ChannelLayout(in.channels, in.channelMask, &inLayout.layout) < 0 ||
      inLayout.layout.order != AV_CHANNEL_ORDER_NATIVE)
    return SFX_E_RESAMPLER_FAILED;
  if (av::ChannelLayout(out.channels, 0, &outLayout.layout) < 0) return SFX_E_RESAMPLER_FAILED;
  const bool matches = inFormat == outFormat && in.type != PcmSampleType::S24 && in.sampleRate == out.sampleRate &&
                       av_channel_layout_compare(&inLayout.layout, &outLayout.layout) == 0;
  if (!matches) {
    if (av::MakeResampler(outLayout.layout, outFormat, out.sampleRate, inLayout.layout, inFormat, in.sampleRate, &swr) <
        0)
      return SFX_E_RESAMPLER_FAILED;
    block.reset(av_frame_alloc());
    if (!block) return E_OUTOFMEMORY;
    block->format = outFormat;
    block->sample_rate = out.sampleRate;
    // Room past the block: libswresample's vector code stores a few bytes beyond the last frame
    // it converts (valgrind saw 2 bytes past a 4096-frame plane of s16), and an audio frame's
    // buffer has no padding of its own. The converter is still asked for kBlockFrames at most.
    block->nb_samples = kBlockFrames + kBlockPaddingFrames;
    if (av_channel_layout_copy(&block->ch_layout, &outLayout.layout) < 0) return E_OUTOFMEMORY;
    if (av_frame_get_buffer(block.get(), 0) < 0) return E_OUTOFMEMORY;
  }
  const bool prepares = in.type == PcmSampleType::S24 || in.type == PcmSampleType::F32 || in.type == PcmSampleType::F64;
  if (prepares) prepared.resize(static_cast<std::size_t>(kBlockFrames) * in.channels * av_get_bytes_per_sample(inFormat));
  carry.reserve(static_cast<std::size_t>(in.blockAlign));
  return S_OK;
}

namespace {

// NaN becomes silence and anything beyond full scale is full scale, so that no encoder ever
// meets a value it cannot code (AAC and WMA fail on one NaN or infinity). The input need not be
// aligned, so it is copied whole into out (malloc's alignment) and mended there, in selects the
// compiler vectorizes: half the time of a copy per sample through std::isnan and std::clamp
// (10 minutes of float stereo: 0.02 s instead of 0.04).
template <class Float>
void MakeFinite(const BYTE* data, std::size_t samples, BYTE* out) {
  std::memcpy(out, data, samples * sizeof(Float));
  Float* const x = reinterpret_cast<Float*>(out);
  for (std::size_t i = 0; i < samples; ++i) {
    Float v = x[i];
    v = v == v ? v : Float(0);  // only NaN is unequal to itself
    v = v < Float(-1) ? Float(-1) : v;
    x[i] = v > Float(1) ? Float(1) : v;
  }
}

}  // namespace

const BYTE* SampleConverter::Impl::Prepare(const BYTE* data, int frames) {
  const std::size_t n = static_cast<std::size_t>(frames) * input.channels;
  switch (input.type) {
    case PcmSampleType::S24:
      // Packed 24-bit has no libswresample format: widen to the top of 32 bits.
      for (std::size_t i = 0; i < n; ++i) {
        const BYTE* s = data + 3 * i;
        const auto v = static_cast<std::int32_t>(le::Read24(s) << 8);
        std::memcpy(prepared.data() + 4 * i, &v, 4);
      }
      return prepared.data();
    case PcmSampleType::F32: MakeFinite<float>(data, n, prepared.data()); return prepared.data();
    case PcmSampleType::F64: MakeFinite<double>(data, n, prepared.data()); return prepared.data();
    default: return data;
  }
}

HRESULT SampleConverter::Impl::Deliver(int got, const uint8_t** in, const Sink& sink) {
  // A full block means the resampler may hold more: take it block by block, feeding nothing new.
  for (;;) {
    if (got < 0) return SFX_E_RESAMPLER_FAILED;
    if (got > 0) {
      framesOut += got;
      const HRESULT hr = sink(block->extended_data, got);
      if (FAILED(hr)) return hr;
    }
    if (got < kBlockFrames) return S_OK;
    got = swr_convert(swr.get(), block->extended_data, kBlockFrames, in, 0);
  }
}

HRESULT SampleConverter::Impl::ConvertFrames(const BYTE* data, int frames, const Sink& sink) {
  const uint8_t* in[1] = {Prepare(data, frames)};
  if (!swr) {
    framesOut += frames;
    return sink(in, frames);
  }
  return Deliver(swr_convert(swr.get(), block->extended_data, kBlockFrames, in, frames), in, sink);
}

HRESULT SampleConverter::Impl::Write(const BYTE* data, std::size_t size, const Sink& sink) {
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
    const HRESULT hr = ConvertFrames(carry.data(), 1, sink);
    carry.clear();
    if (FAILED(hr)) return hr;
  }
  std::size_t frames = size / align;
  while (frames > 0) {
    const int n = static_cast<int>(std::min<std::size_t>(frames, kBlockFrames));
    const HRESULT hr = ConvertFrames(data, n, sink);
    if (FAILED(hr)) return hr;
    data += static_cast<std::size_t>(n) * align;
    size -= static_cast<std::size_t>(n) * align;
    frames -= static_cast<std::size_t>(n);
  }
  carry.assign(data, data + size);
  return S_OK;
}

HRESULT SampleConverter::Impl::Flush(const Sink& sink) {
  carry.clear();  // a partial last frame is not audio
  if (!swr) return S_OK;
  for (;;) {
    const int got = swr_convert(swr.get(), block->extended_data, kBlockFrames, nullptr, 0);
    if (got < 0) return SFX_E_RESAMPLER_FAILED;
    if (got == 0) return S_OK;
    framesOut += got;
    const HRESULT hr = sink(block->extended_data, got);
    if (FAILED(hr)) return hr;
  }
}

SampleConverter::SampleConverter() = default;
SampleConverter::~SampleConverter() = default;

HRESULT SampleConverter::Open(const PcmFormat& input, const SampleLayout& output) {
  Close();
  return ComBoundary([&] {
    auto impl = std::make_unique<Impl>();
    const HRESULT hr = impl->Open(input, output);
    if (FAILED(hr)) return hr;
    impl_ = std::move(impl);
    return S_OK;
  });
}

void SampleConverter::Close() { impl_.reset(); }

bool SampleConverter::Converts() const { return impl_ && impl_->swr; }

HRESULT SampleConverter::Write(const BYTE* data, std::size_t size, const Sink& sink) {
  if (!impl_) return E_UNEXPECTED;
  return ComBoundary([&] { return impl_->Write(data, size, sink); });
}

HRESULT SampleConverter::Flush(const Sink& sink) {
  if (!impl_) return E_UNEXPECTED;
  return ComBoundary([&] { return impl_->Flush(sink); });
}

long long SampleConverter::FramesOut() const { return impl_ ? impl_->framesOut : 0; }
