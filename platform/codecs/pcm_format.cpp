/*
 * Reads a wave format block into a PcmFormat and builds a media type back from one.
 * PcmFormatFromMediaType checks the type's GUIDs, then hands its block to PcmFormatFromWaveFormat,
 * which settles the tag, checks the numbers against each other and picks the sample type.
 * MediaTypeForPcm goes the other way, choosing the plain or the extensible block. No state is kept
 * between calls.
 */
#include "codecs/pcm_format.h"

#include <bit>

#include "com/le_bytes.h"
#include "dshow/errors.h"

namespace {

constexpr int kMaxChannels = 1024;
constexpr int kMaxSampleRate = 768000;


// The first field of the sub-format GUID, when the rest is the audio base GUID.
bool SubFormatTag(const BYTE* guid, WORD* tag) {
  GUID g{};
  // Built field by field, since the block is little-endian bytes of no promised alignment.
  g.Data1 = le::Read32(guid);
  g.Data2 = le::Read16(guid + 4);
  g.Data3 = le::Read16(guid + 6);
  for (int i = 0; i < 8; ++i) g.Data4[i] = guid[8 + i];
  const DWORD data1 = g.Data1;
  // With Data1 overwritten, the comparison tests only the other fields: a Data1 of 3 passes and
  // gives tag 3, IEEE float.
  g.Data1 = WAVE_FORMAT_PCM;
  if (!(g == MEDIASUBTYPE_PCM) || data1 > 0xFFFF) return false;
  *tag = static_cast<WORD>(data1);
  return true;
}

}  // namespace

HRESULT PcmFormatFromWaveFormat(const BYTE* block, std::size_t size, PcmFormat* out) {
  if (block == nullptr || out == nullptr) return E_POINTER;
  if (size < 16) return VFW_E_INVALIDMEDIATYPE;
  WORD tag = le::Read16(block);
  const int channels = le::Read16(block + 2);
  const DWORD rate = le::Read32(block + 4);
  const int blockAlign = le::Read16(block + 12);
  const int bits = le::Read16(block + 14);
  std::uint64_t mask = 0;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    // The 18-byte header plus 22 bytes of extension make 40, so the reads up to the GUID's end
    // stay inside the block.
    if (size < 40 || le::Read16(block + 16) < 22) return VFW_E_INVALIDMEDIATYPE;
    // Fewer valid bits than the container are accepted but not passed on; the container size alone
    // picks the sample type.
    const int validBits = le::Read16(block + 18);
    if (validBits > bits) return VFW_E_INVALIDMEDIATYPE;
    mask = le::Read32(block + 20);
    if (!SubFormatTag(block + 24, &tag)) return SFX_E_INPUT_NOT_PCM;
    if (std::popcount(mask) != channels) mask = 0;  // a mask that does not fit is ignored
  }
  if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT) return SFX_E_INPUT_NOT_PCM;
  if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxSampleRate) return VFW_E_INVALIDMEDIATYPE;
  // Stereo 24-bit must have a block align of 2 x 3 = 6. Zero bits with zero align gets through
  // here and is refused by the switches below.
  if (bits % 8 != 0 || blockAlign != channels * (bits / 8)) return VFW_E_INVALIDMEDIATYPE;
  PcmSampleType type;
  if (tag == WAVE_FORMAT_PCM) {
    switch (bits) {
      case 8: type = PcmSampleType::U8; break;
      case 16: type = PcmSampleType::S16; break;
      case 24: type = PcmSampleType::S24; break;
      case 32: type = PcmSampleType::S32; break;
      default: return VFW_E_INVALIDMEDIATYPE;
    }
  } else {
    switch (bits) {
      case 32: type = PcmSampleType::F32; break;
      case 64: type = PcmSampleType::F64; break;
      default: return VFW_E_INVALIDMEDIATYPE;
    }
  }
  // Written only once every check has passed, so a failure leaves the caller's format as it was.
  out->channels = channels;
  out->sampleRate = static_cast<int>(rate);
  out->type = type;
  out->blockAlign = blockAlign;
  out->channelMask = mask;
  return S_OK;
}

HRESULT PcmFormatFromMediaType(const AM_MEDIA_TYPE& mt, PcmFormat* out) {
  if (!(mt.majortype == MEDIATYPE_Audio) || !(mt.formattype == FORMAT_WaveFormatEx) || mt.pbFormat == nullptr)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const bool plainSubtype = mt.subtype == MEDIASUBTYPE_PCM || mt.subtype == MEDIASUBTYPE_IEEE_FLOAT ||
                            mt.subtype == MediaSubtypeFromTag(WAVE_FORMAT_EXTENSIBLE);
  if (!plainSubtype) return SFX_E_INPUT_NOT_PCM;
  return PcmFormatFromWaveFormat(mt.pbFormat, mt.cbFormat, out);
}

int BytesPerSample(PcmSampleType type) {
  switch (type) {
    case PcmSampleType::U8: return 1;
    case PcmSampleType::S16: return 2;
    case PcmSampleType::S24: return 3;
    case PcmSampleType::S32:
    case PcmSampleType::F32: return 4;
    case PcmSampleType::F64: return 8;
  }
  return 2;
}

CMediaType MediaTypeForPcm(const PcmFormat& f) {
  const bool isFloat = f.type == PcmSampleType::F32 || f.type == PcmSampleType::F64;
  const int bytes = BytesPerSample(f.type);
  // Stereo S16 (2 bytes) and F32 (4) stay plain; stereo S24 (3) and F64 (8) go extensible.
  const bool extensible = f.channels > 2 || bytes > (isFloat ? 4 : 2);
  const WORD plainTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  WAVEFORMATEXTENSIBLE x{};
  x.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : plainTag;
  x.Format.nChannels = static_cast<WORD>(f.channels);
  x.Format.nSamplesPerSec = static_cast<DWORD>(f.sampleRate);
  x.Format.nBlockAlign = static_cast<WORD>(f.channels * bytes);
  x.Format.nAvgBytesPerSec = x.Format.nSamplesPerSec * x.Format.nBlockAlign;
  x.Format.wBitsPerSample = static_cast<WORD>(bytes * 8);
  x.Format.cbSize = extensible ? 22 : 0;
  if (extensible) {
    x.Samples.wValidBitsPerSample = x.Format.wBitsPerSample;
    // A mask is kept only with one bit per channel, the same test the reader applies: 0x3F stays
    // for 6 channels, but becomes 0 for 2.
    x.dwChannelMask = std::popcount(f.channelMask) == f.channels ? static_cast<DWORD>(f.channelMask) : 0;
    x.SubFormat = isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
  }
  // For the extensible block the subtype is its SubFormat, as the WAVE parser offers it.
  return CMediaType::ForWaveFormat(&x.Format, extensible ? sizeof x : 18);
}
