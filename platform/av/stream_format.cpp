/*
 * Packs audio codec parameters into one flat byte block and unpacks them again. Writing fills a
 * fixed header from the parameters and the timing, then appends the extradata bytes. Reading
 * checks the sizes, copies the header out, replaces the extradata and the channel layout, and then
 * sets the remaining fields. The header's extradataSize ties the two directions together, as it
 * tells the reader how many bytes follow.
 */
#include "av/stream_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "dshow/av_stream_format.h"
#include "dshow/errors.h"

namespace av {
namespace {

// Saturates instead of wrapping: 70000 becomes 65535 in a WORD, where a plain cast would leave
// 4464, and a negative value becomes 0.
template <class T>
T Clamped(std::int64_t v) {
  return static_cast<T>(std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

AV_STREAM_FORMAT HeaderOf(const AVCodecParameters& par, const StreamTiming& timing, int extradata) {
  const AVCodecTag* const riffTags[] = {avformat_get_riff_audio_tags(), nullptr};
  AV_STREAM_FORMAT f{};
  f.wfx.wFormatTag = Clamped<WORD>(av_codec_get_tag(riffTags, par.codec_id));
  f.wfx.nChannels = Clamped<WORD>(par.ch_layout.nb_channels);
  f.wfx.nSamplesPerSec = Clamped<DWORD>(par.sample_rate);
  f.wfx.nAvgBytesPerSec = Clamped<DWORD>(par.bit_rate / 8);
  f.wfx.nBlockAlign = Clamped<WORD>(par.block_align);
  f.wfx.wBitsPerSample = Clamped<WORD>(par.bits_per_coded_sample);
  f.wfx.cbSize = 0;
  f.codecId = par.codec_id;
  f.codecTag = par.codec_tag;
  f.format = par.format;
  f.bitsPerRawSample = par.bits_per_raw_sample;
  f.frameSize = par.frame_size;
  f.initialPadding = par.initial_padding;
  f.trailingPadding = par.trailing_padding;
  f.seekPreroll = par.seek_preroll;
  // The union u holds a map pointer for custom layouts, so the mask is read for native order only;
  // 0 makes LayoutOf use the bare count.
  f.channelMask = par.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par.ch_layout.u.mask : 0;
  f.bitRate = par.bit_rate;
  f.timeBaseNum = timing.timeBase.num;
  f.timeBaseDen = timing.timeBase.den;
  f.durationSamples = timing.durationSamples;
  f.extradataSize = static_cast<uint32_t>(extradata);
  return f;
}

int LayoutOf(const AV_STREAM_FORMAT& f, AVChannelLayout* out) {
  // Frees a custom map the old layout may own before its fields are overwritten.
  av_channel_layout_uninit(out);
  const std::uint64_t mask = f.channelMask;
  if (mask != 0 && std::popcount(mask) == f.wfx.nChannels) return av_channel_layout_from_mask(out, mask);
  out->order = AV_CHANNEL_ORDER_UNSPEC;
  out->nb_channels = f.wfx.nChannels;
  return 0;
}

}  // namespace

HRESULT StreamFormatFromParameters(const AVCodecParameters& par, const StreamTiming& timing, std::vector<BYTE>* block) {
  if (block == nullptr) return E_POINTER;
  // A null pointer counts as no extradata whatever its size says, so the copy below never reads
  // from null.
  const int extradata = par.extradata != nullptr ? std::max(par.extradata_size, 0) : 0;
  const AV_STREAM_FORMAT f = HeaderOf(par, timing, extradata);
  try {
    block->assign(sizeof f + static_cast<std::size_t>(extradata), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  std::memcpy(block->data(), &f, sizeof f);
  if (extradata > 0) std::memcpy(block->data() + sizeof f, par.extradata, static_cast<std::size_t>(extradata));
  return S_OK;
}

HRESULT ParametersFromStreamFormat(const BYTE* block, std::size_t size, AVCodecParameters* par, StreamTiming* timing) {
  if (par == nullptr) return E_POINTER;
  if (block == nullptr || size < sizeof(AV_STREAM_FORMAT)) return VFW_E_INVALIDMEDIATYPE;
  AV_STREAM_FORMAT f;
  std::memcpy(&f, block, sizeof f);  // the block is packed and may sit anywhere
  // Subtracting from size, already known to be at least sizeof f, cannot wrap as adding to
  // extradataSize could; the second bound keeps the padded length within int.
  if (f.extradataSize > size - sizeof f || f.extradataSize > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
    return VFW_E_INVALIDMEDIATYPE;
  // par is first changed here, so a block rejected above leaves it untouched.
  av_freep(&par->extradata);
  par->extradata_size = 0;
  if (f.extradataSize > 0) {
    // libavcodec requires zeroed padding after extradata because its readers may run past the end;
    // extradata_size leaves the padding out.
    par->extradata = static_cast<uint8_t*>(av_mallocz(f.extradataSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata == nullptr) return E_OUTOFMEMORY;
    std::memcpy(par->extradata, block + sizeof f, f.extradataSize);
    par->extradata_size = static_cast<int>(f.extradataSize);
  }
  if (LayoutOf(f, &par->ch_layout) < 0) return E_OUTOFMEMORY;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = static_cast<AVCodecID>(f.codecId);
  par->codec_tag = f.codecTag;
  par->format = f.format;
  par->sample_rate = Clamped<int>(f.wfx.nSamplesPerSec);
  par->block_align = f.wfx.nBlockAlign;
  par->bits_per_coded_sample = f.wfx.wBitsPerSample;
  par->bits_per_raw_sample = f.bitsPerRawSample;
  par->frame_size = f.frameSize;
  par->initial_padding = f.initialPadding;
  par->trailing_padding = f.trailingPadding;
  par->seek_preroll = f.seekPreroll;
  par->bit_rate = f.bitRate;
  // Written last, so a failed call leaves the caller's timing as it was.
  if (timing != nullptr) *timing = StreamTiming{AVRational{f.timeBaseNum, f.timeBaseDen}, f.durationSamples};
  return S_OK;
}

}  // namespace av
