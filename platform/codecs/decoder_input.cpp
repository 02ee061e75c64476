#include "codecs/decoder_input.h"

#include <algorithm>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "dshow/av_stream_format.h"
#include "codecs/decoder_tags.h"
#include "dshow/errors.h"

namespace {

constexpr int kMaxChannels = 1024;
constexpr int kMaxSampleRate = 768000;

WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// MPEGLAYER3WAVEFORMAT's extra bytes: wID, fdwFlags, nBlockSize, nFramesPerBlock, nCodecDelay.
constexpr std::size_t kMp3ExtraBytes = 12;
constexpr std::size_t kMp3CodecDelayAt = 10;

bool Plausible(int channels, int rate) {
  return channels >= 1 && channels <= kMaxChannels && rate >= 1 && rate <= kMaxSampleRate;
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
  if (wfx.wFormatTag == WAVE_FORMAT_MPEGLAYER3 && extra >= kMp3ExtraBytes)
    in.skipStart = Le16(in.extradata.data() + kMp3CodecDelayAt);
  *out = std::move(in);
  return S_OK;
}

HRESULT FromAvStream(const AM_MEDIA_TYPE& mt, DecoderInput* out) {
  if (mt.pbFormat == nullptr || mt.cbFormat < sizeof(AV_STREAM_FORMAT)) return VFW_E_INVALIDMEDIATYPE;
  AV_STREAM_FORMAT f;
  std::copy(mt.pbFormat, mt.pbFormat + sizeof f, reinterpret_cast<BYTE*>(&f));
  std::int32_t subtypeCodec = 0;
  if (!IsAvStreamSubtype(mt.subtype, &subtypeCodec) || subtypeCodec != f.codecId || f.codecId == AV_CODEC_ID_NONE)
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (!Plausible(f.wfx.nChannels, static_cast<int>(std::min<DWORD>(f.wfx.nSamplesPerSec, kMaxSampleRate + 1))))
    return VFW_E_INVALIDMEDIATYPE;
  if (f.extradataSize > mt.cbFormat - sizeof f) return VFW_E_INVALIDMEDIATYPE;
  DecoderInput in;
  in.codecId = f.codecId;
  in.codecTag = f.codecTag;
  in.formatTag = f.wfx.wFormatTag;
  in.channels = f.wfx.nChannels;
  in.sampleRate = static_cast<int>(f.wfx.nSamplesPerSec);
  in.blockAlign = f.wfx.nBlockAlign;
  in.bitsPerCodedSample = f.wfx.wBitsPerSample;
  in.bitsPerRawSample = f.bitsPerRawSample;
  in.rawSampleFormat = f.format;
  in.frameSize = f.frameSize;
  in.bitRate = f.bitRate;
  in.channelMask = f.channelMask;
  const BYTE* extradata = mt.pbFormat + sizeof f;
  in.extradata.assign(extradata, extradata + f.extradataSize);
  in.packetized = true;
  // Copies: the block is packed, and std::max would bind references to its fields.
  const std::int32_t initialPadding = f.initialPadding, trailingPadding = f.trailingPadding;
  in.skipStart = std::max(0, initialPadding);
  in.skipEnd = std::max(0, trailingPadding);
  *out = std::move(in);
  return S_OK;
}

}  // namespace

HRESULT DecoderInputFromMediaType(const AM_MEDIA_TYPE& mt, DecoderInput* out) {
  if (out == nullptr) return E_POINTER;
  if (!(mt.majortype == MEDIATYPE_Audio)) return VFW_E_TYPE_NOT_ACCEPTED;
  try {
    if (mt.formattype == FORMAT_WaveFormatEx) return FromWaveFormat(mt, out);
    if (mt.formattype == FORMAT_AvStream) return FromAvStream(mt, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}
