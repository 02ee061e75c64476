/*
 * Converts a catalogue format into a DirectShow audio media type and recognises such a type again.
 * Building and comparing both rely on WaveFormatBytes, so they agree on the block byte for byte.
 */
#include "codecs/format_media_type.h"

#include <algorithm>

namespace {
// Low byte first: 0x1234 is stored as 34 12. Put32 builds on this by writing the low half before
// the high one.
void Put16(std::vector<BYTE>& v, unsigned x) {
  v.push_back(BYTE(x));
  v.push_back(BYTE(x >> 8));
}
void Put32(std::vector<BYTE>& v, unsigned long x) {
  Put16(v, unsigned(x & 0xFFFF));
  Put16(v, unsigned(x >> 16));
}
}  // namespace

std::vector<BYTE> WaveFormatBytes(const FormatDescriptor& f) {
  std::vector<BYTE> b;
  b.reserve(sizeof(WAVEFORMATEX) + f.extra.size());
  // Written field by field, so the bytes do not depend on struct padding.
  Put16(b, f.wave.wFormatTag);
  Put16(b, f.wave.nChannels);
  Put32(b, f.wave.nSamplesPerSec);
  Put32(b, f.wave.nAvgBytesPerSec);
  Put16(b, f.wave.nBlockAlign);
  Put16(b, f.wave.wBitsPerSample);
  Put16(b, f.wave.cbSize);
  b.insert(b.end(), f.extra.begin(), f.extra.end());
  return b;
}

CMediaType MediaTypeForFormat(const FormatDescriptor& format) {
  CMediaType mt;
  const std::vector<BYTE> block = WaveFormatBytes(format);
  // A failed allocation gives an empty type, which NewMediaTypeForFormat detects and turns into
  // null.
  if (FAILED(mt.SetFormat(block.data(), static_cast<ULONG>(block.size())))) return CMediaType();
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MediaSubtypeFromTag(format.wave.wFormatTag);
  mt.formattype = FORMAT_WaveFormatEx;
  mt.bFixedSizeSamples = TRUE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = format.wave.nBlockAlign;
  return mt;
}

AM_MEDIA_TYPE* NewMediaTypeForFormat(const FormatDescriptor& format) {
  const CMediaType mt = MediaTypeForFormat(format);
  if (mt.IsEmpty()) return nullptr;
  return CreateMediaType(&mt);
}

bool MediaTypeIsFormat(const AM_MEDIA_TYPE& mt, const FormatDescriptor& format) {
  if (!(mt.majortype == MEDIATYPE_Audio) || !(mt.formattype == FORMAT_WaveFormatEx)) return false;
  if (!(mt.subtype == MediaSubtypeFromTag(format.wave.wFormatTag))) return false;
  const std::vector<BYTE> block = WaveFormatBytes(format);
  // The size must match before the comparison, which reads block.size() bytes from pbFormat.
  if (mt.pbFormat == nullptr || mt.cbFormat != block.size()) return false;
  return std::equal(block.begin(), block.end(), mt.pbFormat);
}

int FindFormat(const CodecDescriptor& codec, const AM_MEDIA_TYPE& mt) {
  // If two formats were identical, the lower index would win.
  for (std::size_t i = 0; i < codec.formats.size(); ++i)
    if (MediaTypeIsFormat(mt, codec.formats[i])) return static_cast<int>(i);
  return -1;
}
