#include "demux/stream_media_type.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "dshow/av_stream_format.h"

namespace {

template <class T>
T Clamped(std::int64_t v) {
  return static_cast<T>(std::clamp<std::int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

}  // namespace

HRESULT AvStreamMediaType(const AVStream& stream, std::int64_t durationSamples, CMediaType* mt) {
  if (mt == nullptr) return E_POINTER;
  const AVCodecParameters& par = *stream.codecpar;
  const int extradata = par.extradata != nullptr ? std::max(par.extradata_size, 0) : 0;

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
  f.channelMask = par.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par.ch_layout.u.mask : 0;
  f.bitRate = par.bit_rate;
  f.timeBaseNum = stream.time_base.num;
  f.timeBaseDen = stream.time_base.den;
  f.durationSamples = durationSamples;
  f.extradataSize = static_cast<uint32_t>(extradata);

  std::vector<BYTE> block(sizeof f + static_cast<std::size_t>(extradata));
  std::memcpy(block.data(), &f, sizeof f);
  if (extradata > 0) std::memcpy(block.data() + sizeof f, par.extradata, static_cast<std::size_t>(extradata));

  mt->Clear();
  mt->majortype = MEDIATYPE_Audio;
  mt->subtype = AvStreamSubtype(par.codec_id);
  mt->formattype = FORMAT_AvStream;
  mt->bFixedSizeSamples = FALSE;
  mt->bTemporalCompression = FALSE;
  mt->lSampleSize = 0;
  return mt->SetFormat(block.data(), static_cast<ULONG>(block.size()));
}
