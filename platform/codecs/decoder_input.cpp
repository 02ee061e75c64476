#include "codecs/decoder_input.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "com/le_bytes.h"
#include "av/holders.h"
#include "av/stream_format.h"
#include "dshow/av_stream_format.h"
#include "codecs/decoder_tags.h"
#include "dshow/errors.h"

namespace {

constexpr int kMaxChannels = 1024;
constexpr int kMaxSampleRate = 768000;

// MPEGLAYER3WAVEFORMAT's extra bytes: wID, fdwFlags, nBlockSize, nFramesPerBlock, nCodecDelay.
constexpr std::size_t kMp3ExtraBytes = 12;
constexpr std::size_t kMp3CodecDelayAt = 10;

bool Plausible(int channels, int rate) {
  return channels >= 1 && channels <= kMaxChannels && rate >= static_cast<int>(kMinWaveSampleRate) &&
         rate <= kMaxSampleRate;
}

// The delay a WAV file's codec puts before the audio, which a WAVE format block does not state:
// the encoders of the catalogue (TwoLAME, AC-3, AAC, G.723.1), as libavcodec's decoders give it.
// MP3 states its own (nCodecDelay), but ffmpeg writes 1393 there whatever the encoder did, while
// LAME's, which writes almost every MP3, is 1105: no more than that is dropped, so that a wrong
// statement keeps less than a frame of priming rather than losing audio.
constexpr long long kLameDelay = 1105;
long long KnownDelay(WORD tag) {
  switch (tag) {
    case 0x0042: return 60;    // G.723.1
    case 0x0050: return 481;   // MPEG Layer-2
    case 0x00FF: return 1024;  // AAC (ADTS)
    case 0x2000: return 256;   // AC-3
    default: return 0;
  }
}

HRESULT FromWaveFormat(const AM_MEDIA_TYPE& mt, DecoderInput* out) {
  WAVEFORMATEX wfx{};
  if (!ReadWaveFormat(mt, &wfx)) return VFW_E_INVALIDMEDIATYPE;
  const int codec = DecoderCodecForTag(wfx.wFormatTag);
  if (codec == AV_CODEC_ID_NONE) return VFW_E_TYPE_NOT_ACCEPTED;  // PCM, float, extensible, unknown
  if (!Plausible(wfx.nChannels, static_cast<int>(std::min<DWORD>(wfx.nSamplesPerSec, kMaxSampleRate + 1))))
    return VFW_E_INVALIDMEDIATYPE;
  DecoderInput in;
  in.codecId = codec;
  in.codecTag = wfx.wFormatTag;
  in.formatTag = wfx.wFormatTag;
  in.channels = wfx.nChannels;
  in.sampleRate = static_cast<int>(wfx.nSamplesPerSec);
  in.blockAlign = wfx.nBlockAlign;
  in.bitsPerCodedSample = wfx.wBitsPerSample;
  in.bitRate = std::int64_t{wfx.nAvgBytesPerSec} * 8;
  // The extra bytes that the block really holds.
  const std::size_t extra = std::min<std::size_t>(wfx.cbSize, mt.cbFormat > 18 ? mt.cbFormat - 18 : 0);
  in.extradata.assign(mt.pbFormat + 18, mt.pbFormat + 18 + extra);
  in.skipStart = KnownDelay(wfx.wFormatTag);
  if (wfx.wFormatTag == WAVE_FORMAT_MPEGLAYER3 && extra >= kMp3ExtraBytes)
    in.skipStart = std::min<long long>(le::Read16(in.extradata.data() + kMp3CodecDelayAt), kLameDelay);
  *out = std::move(in);
  return S_OK;
}

HRESULT FromAvStream(const AM_MEDIA_TYPE& mt, DecoderInput* out) {
  av::CodecParametersPtr par(avcodec_parameters_alloc());
  if (!par) return E_OUTOFMEMORY;
  av::StreamTiming timing;
  const HRESULT hr = av::ParametersFromStreamFormat(mt.pbFormat, mt.cbFormat, par.get(), &timing);
  if (FAILED(hr)) return hr;
  std::int32_t subtypeCodec = 0;
  if (!IsAvStreamSubtype(mt.subtype, &subtypeCodec) || subtypeCodec != par->codec_id || par->codec_id == AV_CODEC_ID_NONE)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const AVChannelLayout& layout = par->ch_layout;
  if (!Plausible(layout.nb_channels, par->sample_rate)) return VFW_E_INVALIDMEDIATYPE;
  DecoderInput in;
  in.codecId = par->codec_id;
  in.codecTag = par->codec_tag;
  WAVEFORMATEX wfx;  // the block held at least its header: the conversion checked
  std::memcpy(&wfx, mt.pbFormat + offsetof(AV_STREAM_FORMAT, wfx), sizeof wfx);
  in.formatTag = wfx.wFormatTag;
  in.channels = layout.nb_channels;
  in.sampleRate = par->sample_rate;
  in.blockAlign = par->block_align;
  in.bitsPerCodedSample = par->bits_per_coded_sample;
  in.bitsPerRawSample = par->bits_per_raw_sample;
  in.rawSampleFormat = par->format;
  in.frameSize = par->frame_size;
  in.bitRate = par->bit_rate;
  in.channelMask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  in.extradata.assign(par->extradata, par->extradata + par->extradata_size);
  in.packetized = true;
  in.skipStart = std::max(0, par->initial_padding);
  in.skipEnd = std::max(0, par->trailing_padding);
  in.declaredFrames = timing.durationSamples > 0 ? timing.durationSamples : -1;
  *out = std::move(in);
  return S_OK;
}

}  // namespace

HRESULT DecoderInputFromMediaType(const AM_MEDIA_TYPE& mt, DecoderInput* out) {
  if (out == nullptr) return E_POINTER;
  if (!(mt.majortype == MEDIATYPE_Audio)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Copying the extradata allocates; the exception becomes an HRESULT here.
  try {
    if (mt.formattype == FORMAT_WaveFormatEx) return FromWaveFormat(mt, out);
    if (mt.formattype == FORMAT_AvStream) return FromAvStream(mt, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}
